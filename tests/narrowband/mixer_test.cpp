/*
 * Checks the channel mixer and the AFC track limiter on inputs whose right answer is known. A tone
 * goes through windowed, overlapping source transforms, and for each of them the mixer is tuned,
 * loaded and emptied, in that order. The output is judged by its frequency, its ripple, what
 * remains without the wanted tone, and its phase while the listening frequency moves. The limiter
 * gets a step and must turn it into a bounded climb.
 */
#include "dsp/windows.h"
#include "narrowband/mixer/channel_mixer.h"
#include "narrowband/mixer/track_limiter.h"
#include "signal_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace nivora {
namespace {

constexpr int SOURCE_SIZE = 4096;
constexpr int MIXER_SIZE = 64;
constexpr double LISTENING_BIN = 1000.3;

/// Mixes 60 transforms of a tone at `tone_bin`, listening at `listening_bin(transform)`.
std::vector<Complex> mix_tone(int window_power, double tone_bin,
                              const std::function<double(int)>& listening_bin) {
    genparm[GP_FIRST_FFT_WINDOW] = window_power;
    const int overlap = static_cast<int>(window_overlap(window_power) * MIXER_SIZE) & ~1;
    FftDescriptor stream{
        .size = MIXER_SIZE, .interleave_points = overlap, .new_points = MIXER_SIZE - overlap};
    make_fft_descriptor(stream, GP_FIRST_FFT_WINDOW);
    const auto taper = make_window_float(WINDOW_RAMP, MIXER_SIZE, 0);
    const auto window = make_window_float(WINDOW_FULL, SOURCE_SIZE, window_power);
    ChannelMixer mixer(stream, taper, 1);

    Fft source(SOURCE_SIZE);
    std::vector<Complex> spectrum(SOURCE_SIZE);
    std::vector<Complex> ring(256);
    std::vector<Complex> output;
    for (int transform = 0; transform < 60; ++transform) {
        // One mixer point stands for 4096 / 64 = 64 source points, so an overlap of 32 moves the
        // source on by 32 * 64 = 2048. Any other start would break the tone's phase between
        // transforms.
        const int start = transform * stream.new_points * (SOURCE_SIZE / MIXER_SIZE);
        for (int n = 0; n < SOURCE_SIZE; ++n)
            spectrum[n] =
                Complex(std::polar<double>(1, -TURN * tone_bin * (start + n) / SOURCE_SIZE)) * window[n];
        source.inverse(spectrum);
        mixer.tune(listening_bin(transform), transform == 0);
        mixer.load<float>(as_floats(std::span(spectrum)), 0, SOURCE_SIZE);
        mixer.emit(ring, output.size() % ring.size());
        for (int n = 0; n < stream.new_points; ++n)
            output.push_back(ring[output.size() % ring.size()]);
    }
    return without_start(output, MIXER_SIZE);
}

TEST(FirstMixer, AToneComesOutCleanAtMinusItsOffset) {
    const struct {
        int window_power;
        double offset, ripple_db, spurious_db;
    } cases[] = {{2, 0, 0.05, -70},
                 {2, 3.2, 0.05, -70},
                 {2, 9.1, 0.05, -70},
                 {3, 3.2, 0.05, -65},
                 {8, -3.2, 0.05, -65}};
    for (const auto& [power, offset, ripple_db, spurious_db] : cases) {
        SCOPED_TRACE(testing::Message() << "window " << power << ", offset " << offset);
        auto output = mix_tone(power, LISTENING_BIN + offset, [](int) { return LISTENING_BIN; });
        const double frequency = -offset / MIXER_SIZE;

        double turned = 0;
        // The turns between neighbours add up without ambiguity while each is under half a turn;
        // the largest offset gives 9.1 / 64 = 0.14.
        for (std::size_t n = 1; n < output.size(); ++n)
            turned += std::arg(output[n] / output[n - 1]);
        EXPECT_NEAR(turned / (output.size() - 1) / TURN * MIXER_SIZE, -offset, 0.001);

        const auto [weakest, strongest] =
            std::ranges::minmax(output, {}, [](Complex z) { return std::abs(z); });
        const double ripple = db(std::abs(strongest) / std::abs(weakest));
        EXPECT_LT(ripple, ripple_db);

        const auto wanted = line_at(output, frequency);
        for (std::size_t n = 0; n < output.size(); ++n)
            output[n] -= Complex(wanted * std::polar(1.0, TURN * frequency * n));
        // Scans a whole turn in 1024 steps from the tone's own frequency, so a badly removed tone
        // counts as a spur too.
        double spur = 0;
        for (int n = 0; n < 1024; ++n)
            spur = std::max(spur, std::abs(line_at(output, frequency + n / 1024.0)));
        EXPECT_LT(db(spur / std::abs(wanted)), spurious_db);
    }
}

TEST(FirstMixer, SweepingAcrossBinsMakesNoPhaseJump) {
    const auto output =
        mix_tone(2, LISTENING_BIN + 2, [](int transform) { return LISTENING_BIN + transform / 15.0; });
    double jump = 0;
    // The second difference of the phase is zero for a steady tone. Each transform moves the
    // listening bin by 1/15, which is 2 pi / (15 * 64) = 0.0065 radians per point, so even a
    // change made at a single point stays below the limit.
    for (std::size_t n = 2; n < output.size(); ++n)
        jump = std::max<double>(
            jump, std::abs(std::arg(output[n] / output[n - 1] * (output[n - 2] / output[n - 1]))));
    EXPECT_LT(jump, 0.02);
}

TEST(TrackLimiter, SpreadsAStepAndKeepsWithinTheBand) {
    for (const double highest : {2000.0, 1010.0}) {
        std::vector<double> track(64, 1000);
        std::vector<double> speed(64, 0);
        // With the edge at 1010 the step ends right on it, so an overshoot shows.
        std::fill(track.begin() + 5, track.end(), std::min(1020.0, highest));
        for (int block = 1; block < 60; ++block)
            smooth_afc_track({track, speed}, block, 63, 63,
                             {.acceleration = 1, .lowest = 0, .highest = highest});

        EXPECT_LE(std::ranges::max(track), highest);
        EXPECT_NEAR(track[58], std::min(1020.0, highest), 1);
        // The bend per block is held to the acceleration of 1, plus rounding. A rise of 20 can
        // then go at speeds of 1, 2, 3, 4, 4, 3, 2, 1.
        for (int block = 1; block < 58 && highest == 2000; ++block)
            EXPECT_LE(std::abs(track[block + 1] - 2 * track[block] + track[block - 1]), 1.001) << block;
    }
}

} // namespace
} // namespace nivora
