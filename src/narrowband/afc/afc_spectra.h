#pragma once

#include "narrowband/spectra/signal_polarization.h"
#include "narrowband/spectra/spectrum_ring.h"

#include <algorithm>

namespace nivora {

/// What the AFC sees of the receiver at one moment. Frequencies are in Hz above bin 0.
struct AfcSpectra {
    SpectrumRing ring;
    int write_block = 0;  ///< follows the newest transform
    int read_block = 0;   ///< the mixer's next
    int valid_blocks = 0; ///< made so far, at most blocks - 1
    double bins_per_hz = 1;
    double lowest_hz = 0; ///< the range that may be listened to
    double highest_hz = 0;
    float filter_bins = 0; ///< from the centre of the baseband filter to its half-amplitude points
    SignalPolarization polarization;

    /// A bin outside the spectrum is silent.
    CrossPower cross_power(int block, int bin) const {
        return ring.has_bin(bin) ? ring.power(block, bin) : CrossPower{};
    }

    float power(int block, int bin) const {
        const CrossPower both = cross_power(block, bin);
        return ring.channels == 1 ? both.x2 : polarization.matched_power(both);
    }

    double limited(double hz) const { return std::max(lowest_hz, std::min(hz, highest_hz)); }
};

} // namespace nivora
