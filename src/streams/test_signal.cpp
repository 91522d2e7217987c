/*
 * Synthesises I/Q input frames from two oscillators, one strong and swept, the other weak and
 * pulsed. The pulse is decided once for each block, then the sample width selects the amplitudes
 * and sweep limits. Phases, sweep and pulse count live in the object, so successive blocks join
 * without a break and one object should serve one stream.
 */
#include "streams/test_signal.h"

#include "core/base/random.h"
#include "core/base/saturate.h"
#include "streams/timf1.h"

#include <cmath>
#include <numbers>

namespace nivora {
namespace {

struct ToneFigures {
    double strong_amplitude; ///< 63/64 of full scale
    double weak_amplitude;
    double sweep_start;      ///< radians a frame
    double sweep_per_second; ///< radians a frame, gained every second
};

// The weak tone is 100 dB below the strong one here, an amplitude of about 0.32 of a 16-bit step;
// with 32 bits it is 120 dB below.
constexpr ToneFigures FOR_16_BITS{63 * 0x1p9, 63 * 0x1p9 * 1e-5, -3.0, 0.02};
constexpr ToneFigures FOR_32_BITS{63 * 0x1p25, 63 * 0x1p25 * 1e-6, -2.5, 0.05};
constexpr double SWEEP_WIDTH = 5;
constexpr double WEAK_TONE_STEP = 0.5; ///< radians a frame

// Divided by the sample rate, these give blocks.
constexpr int PULSE_CYCLE = 5'000'000;
constexpr int PULSE_LENGTH = 1'250'000;

void turn(double& phase, double step) {
    // Keeping the phase within one turn either way preserves its precision over long runs; fmod
    // keeps the sign, so a negative phase is normal.
    phase = std::fmod(phase + step, 2 * std::numbers::pi);
}

} // namespace

void TestSignal::write(std::span<std::uint8_t> block, const Settings& settings) {
    // The count runs from 1 up to one past the quotient. At 96000 Hz the quotients are 52 and 13,
    // so a cycle has 53 blocks and the tone is on for the first 12.
    if (test_pulse_count_ > PULSE_CYCLE / settings.format.rate)
        test_pulse_count_ = 0;
    const bool weak_tone_on = ++test_pulse_count_ < PULSE_LENGTH / settings.format.rate;
    if (settings.format.has(DWORD_INPUT))
        write_pairs(as_samples<std::int32_t>(block), settings, weak_tone_on);
    else
        write_pairs(as_samples<std::int16_t>(block), settings, weak_tone_on);
}

template <class Sample>
void TestSignal::write_pairs(std::span<Sample> samples, const Settings& settings, bool weak_tone_on) {
    constexpr bool WIDE = sizeof(Sample) == 4;
    constexpr ToneFigures figures = WIDE ? FOR_32_BITS : FOR_16_BITS;
    // Each step multiplies the amplitude by about 0.316, so 2 steps give a tenth, or 20 dB.
    const double strong = figures.strong_amplitude * std::pow(0.1, 0.5 * settings.attenuation);
    const double weak = weak_tone_on ? figures.weak_amplitude : 0;
    const auto to_sample = [&](double value) {
        if (settings.noise_level != 0)
            value += nvr_gauss(settings.noise_level - 1);
        return saturate<Sample>(settings.round_down ? std::floor(value) : std::rint(value));
    };

    const std::size_t frame_words = 2 * static_cast<std::size_t>(settings.format.rf_channels);
    for (std::size_t frame = 0; frame + frame_words <= samples.size(); frame += frame_words) {
        // With 16 bits the weak tone's phase stands still between pulses and resumes where it
        // stopped; with 32 bits it runs on through the silence.
        if (WIDE || weak_tone_on)
            turn(test_phase2_, settings.direction * WEAK_TONE_STEP);
        const Sample in_phase = to_sample(strong * std::sin(test_phase_) + weak * std::sin(test_phase2_));
        const Sample quadrature = to_sample(strong * std::cos(test_phase_) + weak * std::cos(test_phase2_));
        for (std::size_t pair = frame; pair < frame + frame_words; pair += 2) {
            samples[pair] = in_phase;
            samples[pair + 1] = quadrature;
        }
        // The step goes from -3 to 2 radians in 250 s for 16 bits, and from -2.5 to 2.5 in 100 s
        // for 32 bits. Only the step jumps back at the end, not the phase.
        turn(test_phase_, settings.direction * (figures.sweep_start + test_sweep_));
        test_sweep_ += figures.sweep_per_second / settings.format.rate;
        if (test_sweep_ > SWEEP_WIDTH)
            test_sweep_ = 0;
    }
}

} // namespace nivora
