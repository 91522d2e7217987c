/*
 * Turns complex baseband into phase steps, and splits a broadcast multiplex made of such steps
 * into left and right. Both classes carry state from call to call: the discriminator its last
 * phase, the decoder its rings, where the pilot average reaches back past the block. Samples and
 * blocks must therefore come in order, without gaps.
 */
#include "narrowband/baseband/fm.h"

#include "core/base/ring.h"
#include "dsp/windows.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace nivora {
namespace {

constexpr float PI = std::numbers::pi_v<float>;

constexpr double PILOT_HZ = 19000;
constexpr double PILOT_AVERAGE_TIME = 0.01; // s
constexpr double MULTIPLEX_TOP_HZ = 53000;
constexpr double MULTIPLEX_FILTER_TIME = 0.0005; // s

} // namespace

FmDiscriminator::FmDiscriminator(int mode) {
    // work_ stays empty here, by which fm_phase_step knows to take the phase of the single sample.
    if (mode <= 0)
        return;
    const int size = 4 << mode;
    fft_ = Fft(size);
    window_ = make_window_float(WINDOW_FULL, size, 2);
    work_.resize(size);
}

float FmDiscriminator::phase_of_strongest_line(std::span<const Complex> ring, int index) {
    const int size = fft_.size();
    for (int n = 0; n < size; ++n)
        work_[n] = window_[n] * ring[(index - size + n) & (ring.size() - 1)];
    fft_.inverse(work_);
    const auto strongest = std::ranges::max_element(work_, {}, [](Complex bin) { return std::norm(bin); });
    const int peak = static_cast<int>(strongest - work_.begin());
    // Seen from the middle of the window, every other bin has the opposite sign.
    const Complex line = work_[peak] - work_[(peak - 1) & (size - 1)] - work_[(peak + 1) & (size - 1)];
    // The sign follows the parity of the peak, or the phase would jump half a turn when the
    // strongest line moves to the next bin. The half turn that remains is the same for all bins
    // and drops out of the step.
    return std::arg(peak % 2 == 0 ? -line : line);
}

float FmDiscriminator::fm_phase_step(std::span<const Complex> ring, int index) {
    const float phase = work_.empty() ? std::arg(ring[index]) : phase_of_strongest_line(ring, index);
    const float step = phase - std::exchange(phase_, phase);
    // Both phases lie within one turn, so a single correction is enough: from 3.0 to -3.0 the step
    // is -6.0, which becomes 0.283.
    return step > PI ? step - 2 * PI : step < -PI ? step + 2 * PI : step;
}

StereoDecoder::StereoDecoder(double rate, std::span<float> multiplex, std::span<float> difference)
    : fm_mpx_(multiplex), fm_diff_(difference),
      fm_mpx_fir_(make_fir_lowpass(round_up_to_power_of_2(static_cast<int>(rate * MULTIPLEX_FILTER_TIME)),
                                   MULTIPLEX_TOP_HZ / rate)),
      pilot_step_(2 * std::numbers::pi * PILOT_HZ / rate) {
    for (int age = 0; age < static_cast<int>(rate * PILOT_AVERAGE_TIME); ++age)
        fm_pilot_phasor_.emplace_back(std::polar(1.0, age * pilot_step_));
}

/// The pilot is the sine of this angle at the block's last sample.
double StereoDecoder::pilot_phase_at_end(SampleBlock block) const {
    Complex sum;
    for (int age = 0; age < std::ssize(fm_pilot_phasor_); ++age)
        sum += fm_mpx_[block.at(block.count - 1 - age)] * fm_pilot_phasor_[age];
    // For a pilot at angle a, the sum tends to a multiple of (sin a, -cos a), as the part at twice
    // the pilot averages out.
    return std::atan2(sum.real(), -sum.imag());
}

void StereoDecoder::decode(std::span<const float> discriminated, SampleBlock block,
                           SymmetricFir& audio_filter, std::span<Complex> output) {
    const std::span<const float> multiplex = fm_mpx_fir_.filter_block(discriminated, block);
    for (int n = 0; n < block.count; ++n)
        fm_mpx_[block.at(n)] = multiplex[n];

    // The phase is known at the last sample, so the carrier runs backwards from there. Its
    // amplitude of 2 makes up for the half that is lost in the product, whose other half lies
    // around 76 kHz, for the audio filter to remove.
    ComplexDouble subcarrier = std::polar(2.0, 2 * pilot_phase_at_end(block));
    const ComplexDouble step_back = std::polar(1.0, -2 * pilot_step_);
    for (int n = block.count - 1; n >= 0; --n, subcarrier *= step_back)
        fm_diff_[block.at(n)] = static_cast<float>(subcarrier.imag()) * fm_mpx_[block.at(n)];

    const std::span<const float> sum = audio_filter.filter_block(fm_mpx_, block);
    for (int n = 0; n < block.count; ++n)
        output[block.at(n)] = {sum[n], sum[n]};
    const std::span<const float> difference = audio_filter.filter_block(fm_diff_, block);
    // A sum of 0.5 and a difference of 0.3 give 0.8 left and 0.2 right.
    for (int n = 0; n < block.count; ++n)
        output[block.at(n)] += Complex(difference[n], -difference[n]);
}

} // namespace nivora
