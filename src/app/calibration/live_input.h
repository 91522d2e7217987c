#pragma once

#include "core/threads/slots.h"
#include "dsp/complex.h"
#include "wideband/calibration/per_channel.h"

#include <optional>

// The running first FFT, as a calibration step uses it.
namespace nivora {

/// The newest finished transform, unless it has been taken already. Older ones are passed over, so a step
/// never falls behind its input.
std::optional<PerChannel<Complex>> take_newest_transform();

/// Holds the threads that apply the corrections, so that those can be changed.
class [[nodiscard]] CorrectionPause {
    ThreadPause transforms_{THREAD_WDSP};
    ThreadPause post_processing_{THREAD_F1C1};
};

} // namespace nivora
