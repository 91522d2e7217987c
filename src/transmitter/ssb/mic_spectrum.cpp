#include "transmitter/ssb/mic_spectrum.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

/// Makes a full-scale sine 4 in the baseband, which the microphone gain at 0 dB turns into a half.
constexpr double INPUT_SCALE = 2 * 3.7677172192589125e-5;

} // namespace

std::vector<float> make_mic_curve(const SsbLayout& layout, const SsbParameters& parameters) {
    const int first = layout.ssb_first_bin;
    const int last = layout.ssb_last_bin;
    const int shelf_bins = (last - first) / 4 + 1;

    std::vector<double> gain(last + 1);
    double power = 0;
    for (int bin = first; bin <= last; ++bin) {
        const int into_bass = std::max(0, shelf_bins - (bin - first));
        const int into_treble = std::max(0, shelf_bins - (last - bin));
        const int slopes =
            parameters.slope * (bin - first) + parameters.bass * into_bass + parameters.treble * into_treble;
        const double db = slopes * layout.ssb_bin_hz / 1000;
        gain[bin] = std::pow(10, db / 20);
        power += gain[bin] * gain[bin];
    }

    const double rms = std::sqrt(power / layout.passband_bins());
    std::vector<float> curve(last + 1);
    for (int bin = first; bin <= last; ++bin)
        curve[bin] = static_cast<float>(gain[bin] / rms) * layout.edge_weight(bin);
    return curve;
}

MicSpectrum::MicSpectrum(const SsbLayout& layout, const SsbParameters& parameters)
    : layout_(layout), mic_window_(speech_window(2 * layout.micsize, INPUT_SCALE / layout.micsize)),
      mic_curve_(make_mic_curve(layout, parameters)), fft_(2 * layout.micsize), bins_(layout.micsize + 1) {}

void MicSpectrum::process(std::span<float> samples, std::span<Complex> baseband) {
    std::ranges::transform(samples, mic_window_, samples.begin(), std::multiplies{});
    fft_.forward(samples, bins_);
    std::ranges::fill(baseband, 0);
    // With its parts exchanged, a forward transform takes a spectrum back to time, turning backwards as the
    // modulator wants it.
    for (int bin = layout_.ssb_first_bin; bin <= layout_.ssb_last_bin; ++bin)
        baseband[layout_.baseband_index(bin)] =
            mic_curve_[bin] * Complex(bins_[bin].imag(), bins_[bin].real());
}

} // namespace nivora
