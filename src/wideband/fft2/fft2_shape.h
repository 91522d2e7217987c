#pragma once

#include "wideband/setup/rx_sizes.h"

namespace nivora {

/// How the second FFT steps through timf2 and lays out a transform: the run's figures that it and its
/// waterfall line use, with the settings of its transformer.
struct Fft2Shape {
    int fft2_n = 0;
    int fft2_size = 0;         ///< bins of a transform
    int fft1_n = 0;            ///< of the first FFT, whose bins the second splits into 2^(fft2_n - fft1_n)
    int fft2_timf2_step = 0;   ///< timf2 values from one transform to the next
    int fft2_block_floats = 0; ///< values of one transform
    int twice_rf_channels = 2; ///< floats of one complex point over all RF channels
    bool fft2_mmx = false;     ///< the transforms are stored in fft2_short, not fft2_float
    float fft2_interval = 0;   ///< s between transforms
    int window_power = 0;      ///< of the transformer's window
    int halvings = 0;          ///< of a 16-bit transform

    int rf_channels() const { return twice_rf_channels / 2; }  ///< side by side in a point and in a transform
    int point_values() const { return 2 * twice_rf_channels; } ///< timf2 values of a point
    int finer_by() const { return fft2_n - fft1_n; } ///< its bins in one bin of the first FFT, a power of two

    /// The shape of a run of `sizes`, with the transformer's settings of the run.
    static Fft2Shape of(const RxSizes& sizes);
};

} // namespace nivora
