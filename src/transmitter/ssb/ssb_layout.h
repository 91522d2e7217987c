#pragma once

#include "transmitter/ssb/ssb_parameters.h"

#include <vector>

namespace nivora {

/// The sizes of the speech processor. All its transforms overlap by half and span the same time, two hops of
/// the microphone. The passband is moved down to lie around zero, in a baseband at least eight times as wide,
/// so that the clipper's splatter has room and does not fold back.
struct SsbLayout {
    struct Streams {
        int input_speed;
        int output_speed;
        int output_channels;
        int micsize; ///< microphone frames from one transform to the next
    };
    SsbLayout(const SsbParameters& parameters, const Streams& streams);

    int input_speed;
    int micsize;
    double ssb_bin_hz;
    int ssb_first_bin; ///< the passband in microphone bins, both included
    int ssb_last_bin;
    int ssb_shift_bins;    ///< the microphone bin that becomes baseband bin 0
    int mic_fftsize;       ///< baseband points in one transform
    int txout_fftsize;     ///< output frames in one transform
    double resample_ratio; ///< what is left of the change of rate after that of the transform size

    int hop() const { return mic_fftsize / 2; }
    double baseband_speed() const { return ssb_bin_hz * mic_fftsize; }
    int passband_bins() const { return ssb_last_bin - ssb_first_bin + 1; }
    double center_hz() const { return ssb_shift_bins * ssb_bin_hz; }

    /// Where a microphone bin lies in a baseband transform.
    int baseband_index(int mic_bin) const { return (mic_bin - ssb_shift_bins) & (mic_fftsize - 1); }

    /// The last transform can raise the rate but not lower it.
    bool fits_output() const { return txout_fftsize >= mic_fftsize; }

    /// 1 within the passband, less in the two outermost bins at each end, and 0 outside.
    float edge_weight(int mic_bin) const;
};

/// A sine-squared window of `size` points with a mean square of 1, times `gain`.
std::vector<float> speech_window(int size, double gain);

/// With this gain, and divided by the size, a window and two transforms leave the level within 1 %.
inline constexpr double SPEECH_OVERLAP_GAIN = 1 / 1.62;

} // namespace nivora
