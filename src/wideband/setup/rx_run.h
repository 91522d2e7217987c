#pragma once

#include "wideband/fft2/second_fft.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/first_fft/waterfall_line.h"
#include "wideband/rings/timf2.h"

#include <mutex>
#include <optional>
#include <shared_mutex>

// One run of the receive chain, as a value: what its stages count for themselves. The chain's build makes
// it and the run's end drops it, so every run, a rewound recording's too, starts each count from zero
// without a list that has to name them.
namespace nivora {

struct RxRun {
    PowerSumCounts sums;                 ///< the first FFT's post-processing
    WaterfallLineCounts waterfall;       ///< the main waterfall's line under way
    Timf2Intervals timf2_intervals;      ///< the S-meter's noise intervals in timf2
    std::optional<SecondFft> second_fft; ///< with the second FFT on: made as the chain's stages start
};

/// The run being built or going. For the chain's stages and their threads, which run only while it exists.
RxRun& rx_run();

/// A look at the run from a thread that may outlast it, such as the screen's. While the look is held, the
/// run is not dropped; without a run it holds nothing.
class RxRunPeek {
public:
    RxRunPeek();

    explicit operator bool() const { return run_ != nullptr; }
    const RxRun& operator*() const { return *run_; }
    const RxRun* operator->() const { return run_; }

private:
    std::shared_lock<std::shared_mutex> hold_;
    const RxRun* run_;
};

/// Makes a fresh run in place of the one before. For the chain's build, and for a test of a stage alone.
void make_rx_run();

/// Drops the run, once the threads that use it have stopped. Waits for a look that is held.
void drop_rx_run();

} // namespace nivora
