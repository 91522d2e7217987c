/*
 * Turns the newest speech block into one curve below the meters. take notes where the taps are and
 * appends the ALC samples to a running history; the transforms and the drawing wait until show is
 * called. powers_of then picks the values by the kind of curve, and draw_spproc_curve fits them to
 * the screen.
 */
#include "transmitter/setup/speech_graph.h"

#include "core/base/saturate.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "dsp/fft/fft.h"
#include "dsp/windows.h"
#include "transmitter/microphone.h"
#include "transmitter/ssb/mic_spectrum.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr int FIRST_ROW = 20;
constexpr double SCREENS_PER_DECADE = 0.07;
constexpr int LONG_TRANSFORM_FACTOR = 8;

template <class Values>
std::vector<float> powers(const Values& values) {
    std::vector<float> result;
    for (const auto value : values)
        result.push_back(std::norm(value));
    return result;
}

/// With zero frequency in the middle.
std::vector<float> centred_powers(std::span<const Complex> spectrum) {
    std::vector<float> result = powers(spectrum);
    // The transform puts zero frequency first. Of 8 bins, bin 4 moves to the front and bin 0 to
    // index 4.
    std::ranges::rotate(result, result.begin() + std::ssize(result) / 2);
    return result;
}

/// The inverse transform, since the baseband turns backwards; for real samples it makes no difference.
std::vector<Complex> spectrum_of(std::vector<Complex> samples) {
    const int size = static_cast<int>(samples.size());
    const std::vector<float> window = make_window_float(WINDOW_FULL, size, WINDOW_POWER_GAUSSIAN);
    for (int i = 0; i < size; ++i)
        samples[i] *= window[i] * 3 / static_cast<float>(size);
    Fft(size).inverse(samples);
    return samples;
}

void draw_spproc_curve(std::vector<float> power, float scale, float threshold) {
    // Neighbours are averaged until there is at most one value per pixel: 2048 values on 1500
    // pixels become 1024.
    while (std::ssize(power) > screen_width) {
        for (std::size_t i = 0; i < power.size() / 2; ++i)
            power[i] = (power[2 * i] + power[2 * i + 1]) / 2;
        power.resize(power.size() / 2);
    }
    const int top = FIRST_ROW * text_height;
    const int bottom = screen_last_row * text_height - 2;
    if (bottom <= top || power.empty())
        return;
    // A scaled power of 1 lies at the top, and each factor of ten below it 7 % of the screen
    // height lower. The small constant keeps the logarithm finite for a power of zero.
    const auto y_of = [&](float value) {
        return clamp_to_int(top - SCREENS_PER_DECADE * screen_height * std::log10((value + 1e-13) * scale),
                            top, bottom);
    };
    nvr_fill_box(0, top, screen_width, bottom + 1 - top, BLACK);
    // At least 1, thanks to the halving above; the early return for an empty curve prevents a
    // division by zero.
    const int pitch = screen_width / static_cast<int>(power.size());
    // The threshold applies to the unscaled power, so a change of scale moves the curve but not
    // its colours.
    for (int i = 1; i < std::ssize(power); ++i)
        nvr_line((i - 1) * pitch, y_of(power[i - 1]), i * pitch, y_of(power[i]),
                 power[i] > threshold ? LIGHT_RED : LIGHT_GREEN);
}

} // namespace

SpeechGraph::SpeechGraph(const SsbLayout& layout)
    : layout_(layout), alc_history_(LONG_TRANSFORM_FACTOR * layout.mic_fftsize) {}

void SpeechGraph::take(const SpeechTaps& taps) {
    // Only the address is kept, so the taps must still exist when show reads them.
    taps_ = &taps;
    const auto newest = taps.at(Tap::ALC_TIME);
    // shift_left drops the oldest samples and returns where the free tail begins. With 8192 kept
    // and 512 new, 7680 move to the front and the new ones follow from index 7680.
    std::ranges::copy(newest, std::shift_left(alc_history_.begin(), alc_history_.end(), std::ssize(newest)));
}

void SpeechGraph::show(SpeechCurve curve, float scale, float threshold) const {
    draw_spproc_curve(powers_of(curve), scale, threshold);
}

// TIME, NARROW and WIDE read a tap, so curves of those kinds must name one.
std::vector<float> SpeechGraph::powers_of(SpeechCurve curve) const {
    switch (curve.kind) {
    case SpeechCurve::TIME: return powers(taps_->at(*curve.tap));
    case SpeechCurve::NARROW: return unwrap_mic_spectrum(taps_->at(*curve.tap));
    case SpeechCurve::WIDE: return centred_powers(taps_->at(*curve.tap));
    case SpeechCurve::MIC_RAW_TIME: return powers(raw_microphone());
    case SpeechCurve::MIC_RAW_SPECTRUM: {
        // Real samples give a mirrored spectrum, so the first half of the 2 * micsize bins is
        // enough.
        const std::vector<Complex> spectrum = spectrum_of(raw_microphone());
        return powers(std::span(spectrum).first(layout_.micsize));
    }
    case SpeechCurve::FILTER: {
        std::vector<float> curve_powers = powers(make_mic_curve(layout_, ssbproc));
        // Widened as in unwrap_mic_spectrum, with zeros beyond the curve: 400 values become 501.
        curve_powers.resize(5 * curve_powers.size() / 4 + 1);
        return curve_powers;
    }
    case SpeechCurve::ALC_SPECTRUM: return centred_powers(spectrum_of(alc_history_));
    }
    return {};
}

std::vector<float> SpeechGraph::unwrap_mic_spectrum(std::span<const Complex> baseband) const {
    std::vector<float> power(5 * (layout_.ssb_last_bin + 1) / 4 + 1);
    // Bins at a distance of hop() or more from the shift stay zero and are not looked up. With a
    // shift of 200 and a hop of 256, bins 0 to 455 are read.
    for (int bin = 0; bin < std::ssize(power); ++bin)
        if (std::abs(bin - layout_.ssb_shift_bins) < layout_.hop())
            power[bin] = std::norm(baseband[layout_.baseband_index(bin)]);
    return power;
}

std::vector<Complex> SpeechGraph::raw_microphone() const {
    std::vector<float> samples(2 * layout_.micsize);
    peek_mic_speech(samples, 2 * layout_.micsize);
    std::vector<Complex> scaled;
    for (const float sample : samples)
        scaled.emplace_back(sample / 32768);
    return scaled;
}

} // namespace nivora
