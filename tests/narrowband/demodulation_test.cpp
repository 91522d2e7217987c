// The demodulation over rings and controls of the test's own.
#include "core/memory/memory_block.h"
#include "core/params/run_state.h"
#include "narrowband/baseband/demodulation.h"
#include "narrowband/output/output.h"
#include "signal_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <complex>
#include <functional>
#include <vector>

namespace nivora {
namespace {

using Pairs = std::array<Complex, 2>;

// Each output mode puts its own forms of the signal into the pairs of every sample, at the sample's place in
// the ring; a block across the ring's end must wrap, also where the delayed channel looks back across it,
// and must leave every other sample alone.
TEST(Demodulation, EachOutputModeFillsItsPairsAcrossTheRingsEnd) {
    constexpr int RING = 16;
    constexpr int DELAY = 2; // so that a run of the block looks back across the ring's end
    constexpr Complex UNTOUCHED(-99);
    BasebandRing ring;
    ring.reserve(RING, 2, false);
    Demodulation stage({.baseb_size = RING, .baseb_out_pairs = 2}, ring);
    ASSERT_GT(ring.memory().memalloc(), 0U);
    const std::span<Complex> raw = ring.baseb_raw, raw2 = ring.baseb_raw2, carrier = ring.baseb_carrier,
                             coherent = ring.baseb_coherent, out = ring.baseb_out;
    const std::span<float> power = ring.baseb_power, amplitude = ring.baseb_carrier_amp;
    for (int n = 0; n < RING; ++n) {
        raw[n] = {float(n), -1.0F};
        raw2[n] = {0.5F, float(n)};
        carrier[n] = std::polar(1.0F, 0.1F * n);
        amplitude[n] = 2.0F + n;
        power[n] = 1.0F + n;
        coherent[n] = {n % 2 ? -float(n) : float(n), 10.0F + n};
    }

    struct Case {
        const char* what;
        int rx_mode;
        int output_mode;
        bool delay_channel;
        int pairs;
        std::function<Pairs(int)> expected;
    };
    const Case cases[] = {
        {"plain", RX_MODE_SSB, OUTPUT_PLAIN, false, 2,
         [&](int i) {
             return Pairs{raw[i], raw2[i]};
         }},
        {"signal and carrier", RX_MODE_CW, OUTPUT_SIGNAL_AND_CARRIER, false, 2,
         [&](int i) {
             return Pairs{raw[i], amplitude[i] * carrier[i]};
         }},
        {"coherent I and Q", RX_MODE_SSB, OUTPUT_COHERENT_IQ, false, 2,
         [&](int i) {
             return Pairs{coherent[i].real(), coherent[i].imag()};
         }},
        {"coherent", RX_MODE_SSB, OUTPUT_COHERENT, false, 1,
         [&](int i) { return Pairs{std::max(coherent[i].real(), 0.0F)}; }},
        {"delayed channel", RX_MODE_AM, OUTPUT_PLAIN, true, 2,
         [&](int i) {
             return Pairs{raw[(i - DELAY) & (RING - 1)], raw[i]};
         }},
        {"FM that a station detects", RX_MODE_FM, OUTPUT_PLAIN, false, 2, [](int) { return Pairs{}; }},
    };
    const SampleBlock block{RING - 2, 5, RING - 1};
    for (const Case& one : cases) {
        const DemodulationControls controls{.rx_mode = one.rx_mode,
                                            .baseb_output_mode = one.output_mode,
                                            .baseb_delay_channel = one.delay_channel,
                                            .baseb_out_pairs = one.pairs,
                                            .delay_points = DELAY,
                                            .baseband_sent = true};
        std::ranges::fill(out, UNTOUCHED);
        stage.demodulate(controls, block);
        for (int n = 0; n < block.count; ++n) {
            const int i = block.at(n);
            for (int pair = 0; pair < one.pairs; ++pair)
                EXPECT_EQ(out[i * one.pairs + pair], one.expected(i)[pair]) << one.what << ", sample " << i;
        }
        EXPECT_EQ(std::ranges::count(out, UNTOUCHED), 2 * RING - block.count * one.pairs)
            << one.what << ": nothing outside the block";
    }
}

// The FM detector's rings are the stage's own: a steady tone gives its phase step for every sample, also
// where the block runs across the ring's end, and the second pair has a detector of its own.
TEST(Demodulation, FmGivesTheToneFrequencyAcrossTheRingsEnd) {
    constexpr int RING = 32;
    constexpr float STEP = float(TURN * 3 / RING); // radians a sample
    BasebandRing ring;
    ring.reserve(RING, 2, false);
    Demodulation stage({.baseb_size = RING, .baseb_out_pairs = 2, .fm = true}, ring);
    ASSERT_GT(ring.memory().memalloc(), 0U);
    for (int n = 0; n < RING; ++n) {
        ring.baseb_raw[n] = std::polar(1.0F, STEP * n);
        ring.baseb_raw2[n] = std::conj(ring.baseb_raw[n]);
    }
    const std::span<const Complex> out = ring.baseb_out;
    stage.restart({.rate = 8000});
    const DemodulationControls controls{.rx_mode = RX_MODE_FM, .baseb_out_pairs = 2, .fm_filtered = false};

    stage.demodulate(controls, {RING - 8, 4, RING - 1}); // the detectors' phase settles
    const SampleBlock block{RING - 4, 10, RING - 1};
    stage.demodulate(controls, block);
    for (int n = 0; n < block.count; ++n) {
        const int i = block.at(n);
        EXPECT_NEAR(out[2 * i].real(), STEP, 1e-5) << "sample " << i;
        EXPECT_NEAR(out[2 * i + 1].real(), -STEP, 1e-5) << "sample " << i;
    }
    ring.memory().chk_free();
}

} // namespace
} // namespace nivora
