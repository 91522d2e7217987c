#pragma once

#include "core/base/hook.h"
#include "core/base/shared.h"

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

/// What the narrowband thread has the windows and the hardware do, between two steps of the chain.
struct NarrowbandHooks {
    /// Puts the output request into effect and makes the baseband window, and with it the chain, anew.
    Hook<void()> remake_baseband;
    /// Another thread has changed the filter in `bg`.
    Hook<void()> refit_filter;
    /// At every poll of the mouse.
    Hook<void()> tune_by_pointer;
    /// The chain has restarted on the second FFT.
    Hook<void()> restart_hires_average;
    /// A few times a second.
    Hook<void()> poll_hardware;
};

inline NarrowbandHooks narrowband_hooks;

/// The body of THREAD_NDSP.
void narrowband_dsp();

/// Moves every reader of the chain up to its writer, as while nobody listens.
void drop_narrowband_data();

} // namespace nivora
