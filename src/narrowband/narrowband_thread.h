#pragma once

#include "core/base/hook.h"
#include "core/base/shared.h"
#include "core/params/run_state.h"

namespace nivora {

/// How far the chain has come since its last restart.
enum BasebandState {
    BASEBAND_IDLE = -1, ///< nobody listens
    BASEBAND_RUNNING = 0,
    BASEBAND_AWAITS_INPUT = 1, ///< the output starts with the next input block
    BASEBAND_TRIMMING = 2,     ///< more data are in hand than the chain needs
    BASEBAND_REFILLING = 3,
};

inline Shared<BasebandState> baseband_state = BASEBAND_IDLE;

/// Seconds: the least delay from input to loudspeaker with which the chain never runs dry.
inline Shared<float> chain_min_delay;

/// The body of THREAD_NDSP.
void narrowband_dsp();

/// Moves every reader of the chain up to its writer, as while nobody listens.
void drop_narrowband_data();

} // namespace nivora
