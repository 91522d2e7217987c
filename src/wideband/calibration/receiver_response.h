#pragma once

#include "wideband/calibration/filter_correction.h"
#include "wideband/calibration/pulse_collector.h"

namespace nivora {

/// The response of the receiver's own filters: what the pulses show, less the correction they went through.
struct ReceiverResponse {
    PerChannel<PowerAndPhase> points; ///< of peak power 1; 0 where the correction let nothing through
    int low_edge = 0;                 ///< the points where every channel has come within 10 dB of its peak
    int high_edge = 0;

    /// Nothing when a channel shows no response at all.
    static std::optional<ReceiverResponse> measure(const PerChannel<PowerAndPhase>& pulses,
                                                   const FilterCorrection& correction, bool iq_input);

    /// How much a channel must be amplified at each point to get the response `shape`.
    std::vector<float> gain_for(int channel, std::span<const float> shape) const;
};

/// The first maximum of `gain` seen from the lower end of the band, and from the upper. Noise from outside
/// the filter is raised by that much.
std::pair<float, float> edge_gains(std::span<const float> gain);

/// The correction that gives `shape` with a linear phase, where `old` gave `pulses`.
FilterCorrection improve_correction(const FilterCorrection& old, const PerChannel<PowerAndPhase>& pulses,
                                    std::span<const float> shape);

} // namespace nivora
