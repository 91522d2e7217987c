/*
 * Works out the passband in bins, the transform sizes and the rate change left to the resampler,
 * and makes the matching window. The passband has to be settled first, since the shift and the
 * baseband size follow from it.
 */
#include "transmitter/ssb/ssb_layout.h"

#include "core/base/saturate.h"
#include "dsp/windows.h"

#include <algorithm>

namespace nivora {

SsbLayout::SsbLayout(const SsbParameters& parameters, const Streams& streams)
    : input_speed(streams.input_speed), micsize(streams.micsize),
      ssb_bin_hz(0.5 * streams.input_speed / streams.micsize) {
    ssb_first_bin = std::max(1, std::min(micsize / 3, saturate(parameters.lowest_freq / ssb_bin_hz)));
    const auto end_passband_at = [this](double bin) {
        ssb_last_bin = std::max(ssb_first_bin + 1, std::min(micsize / 2 - 2, saturate(bin)));
    };
    end_passband_at(parameters.highest_freq / ssb_bin_hz);
    const double output_bins = streams.output_speed * (streams.output_channels == 1 ? 0.5 : 1) / ssb_bin_hz;
    if (passband_bins() > 0.75 * output_bins)
        end_passband_at(ssb_first_bin + output_bins);
    // A passband from bin 4 to 55 gives 4 - (2 - 27 - 1) = 30, about its middle.
    ssb_shift_bins = ssb_first_bin - (ssb_first_bin / 2 - ssb_last_bin / 2 - 1);

    const int occupied_bins = saturate(1.2 * (ssb_last_bin - ssb_first_bin));
    mic_fftsize = micsize;
    // Only factors of two are used, because the mask in `baseband_index` needs a power of two. For
    // bins 4 to 55, `occupied_bins` is 61, so 512 points stay, between 488 and 976.
    while (mic_fftsize > 16 * occupied_bins)
        mic_fftsize /= 2;
    while (mic_fftsize < 8 * occupied_bins)
        mic_fftsize *= 2;

    txout_fftsize = micsize;
    resample_ratio = 2.0 * streams.output_speed / streams.input_speed;
    // From 48000 to 44100 the ratio starts at 1.8375 and ends at 0.91875, with the transform
    // doubled once.
    for (; resample_ratio > 1.5; resample_ratio /= 2)
        txout_fftsize *= 2;
}

float SsbLayout::edge_weight(int mic_bin) const {
    const int from_edge = std::min(mic_bin - ssb_first_bin, ssb_last_bin - mic_bin);
    return from_edge < 0 ? 0 : from_edge == 0 ? 0.5f : from_edge == 1 ? 0.875f : 1;
}

std::vector<float> speech_window(int size, double gain) {
    const std::vector<float> half = make_window_float(WINDOW_REAL_HALF, size / 2, 2);
    std::vector<float> window(size);
    for (int i = 0; i < size; ++i)
        window[i] = static_cast<float>(gain * half[std::min(i, size - 1 - i)]);
    return window;
}

} // namespace nivora
