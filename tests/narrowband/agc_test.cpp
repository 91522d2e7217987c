#include "narrowband/baseband/agc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace nivora {
namespace {

std::vector<float> random_values(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> steps(0, 20); // few values, so that ties are common
    std::vector<float> values(count);
    for (float& value : values)
        value = 0.25F * static_cast<float>(steps(random));
    return values;
}

TEST(SlidingMaximum, EqualsTheLargestOfEachWindow) {
    struct Case {
        int span, count;
    };
    for (const auto [span, count] : {Case{0, 5}, Case{1, 1}, Case{1, 9}, Case{3, 10}, Case{7, 8}, Case{8, 7},
                                     Case{63, 1000}, Case{500, 64}}) {
        const std::vector<float> values = random_values(span + count, span * 31 + count);
        std::vector<float> prefix(values.size()), largest(count);
        sliding_maximum(values, span, prefix, largest);
        for (int n = 0; n < count; ++n)
            ASSERT_EQ(largest[n], *std::max_element(values.begin() + n, values.begin() + n + span + 1))
                << "span " << span << ", count " << count << ", at " << n;
    }
}

// After a burst the level is held at the burst's power for the hang time, exactly, however the samples come
// in blocks and wherever the ring wraps.
TEST(Agc, HoldsTheLargestPowerOfTheHangTimeInEveryBlock) {
    constexpr int RING = 4096;
    constexpr double RATE = 6000;
    const AgcTimes times{.attack = 0, .release = 0, .hang = 3};
    std::vector<float> envelope(RING), level(RING);
    for (int n = 0; n < RING; ++n)
        envelope[n] = (n / 700) % 2 ? 1e-6F : 0.2F + 0.1F * std::sin(0.05F * static_cast<float>(n));

    const auto run = [&](std::vector<int> blocks) {
        std::vector<float> history(RING);
        std::ranges::fill(level, 0.0F);
        Agc agc({envelope, history, level, 1}, times, RATE);
        for (int first = 0, step = 0; first < 3 * RING; ++step) {
            const int count = std::min(blocks[step % blocks.size()], 3 * RING - first);
            agc.process({first & (RING - 1), count, RING - 1}, count);
            first += count;
        }
        return std::pair(history, level);
    };
    const auto [history, steady] = run({64});
    const int span = static_cast<int>(RATE * 0.01 * std::pow(1.7, times.hang));
    int held = 0;
    for (int n = span; n < RING - 64; ++n) {
        const float largest = *std::max_element(history.begin() + n - span, history.begin() + n + 1);
        ASSERT_GE(steady[n], std::sqrt(largest)) << n;
        held += steady[n] == std::sqrt(largest) && largest > 1e-3F;
    }
    EXPECT_GT(held, span); // the hang after each burst
    EXPECT_EQ(run({17, 200, 1, 333}).second, steady);

    // Two parts, interleaved in the rings, are each levelled as if alone.
    std::vector<float> twin_envelope(2 * RING), twin_history(2 * RING), twin_level(2 * RING);
    for (int n = 0; n < RING; ++n) {
        twin_envelope[2 * n] = envelope[n];
        twin_envelope[2 * n + 1] = envelope[(n + 1000) % RING];
    }
    Agc twin({twin_envelope, twin_history, twin_level, 2}, times, RATE);
    for (int first = 0; first < 3 * RING; first += 333) {
        const int count = std::min(333, 3 * RING - first);
        twin.process({first & (RING - 1), count, RING - 1}, count);
    }
    std::ranges::rotate(envelope, envelope.begin() + 1000);
    const auto shifted = run({64}).second;
    for (int n = 0; n < RING; ++n) {
        ASSERT_EQ(twin_level[2 * n], steady[n]) << n;
        ASSERT_EQ(twin_level[2 * n + 1], shifted[n]) << n;
    }
}

// The look-back revises the envelope of the newest samples at each step, and the AGC works them out again
// from the state that it kept before them: the levels are those of one pass over the final envelope, whatever
// the blocks and however far back each revision reaches.
TEST(Agc, GivesTheLevelsOfOnePassHoweverOftenTheNewestAreRevised) {
    constexpr int RING = 2048;
    constexpr double RATE = 3000;
    // Two tones' beat, 15 samples long, and a burst now and then.
    std::vector<float> final_envelope(RING);
    for (int n = 0; n < RING; ++n)
        final_envelope[n] = std::pow(std::cos(std::numbers::pi_v<float> * static_cast<float>(n) / 15), 2.0F) +
                            (n % 700 < 20 ? 3.0F : 0.0F);
    for (const int hang : {0, 2}) {
        const AgcTimes times{.attack = 2, .release = 4, .hang = hang};
        const auto run = [&](int block, int revised) {
            std::vector<float> envelope(RING), history(RING), level(RING);
            Agc agc({envelope, history, level, 1}, times, RATE);
            for (int first = 0; first < RING; first += block) {
                // The newest `revised` samples of the step come in at first with a provisional envelope.
                const int settled = std::max(first - revised, 0), end = std::min(first + block, RING);
                for (int n = settled; n < end; ++n)
                    envelope[n] = n < end - revised ? final_envelope[n] : 0.5F * final_envelope[n];
                agc.process({settled, end - settled, RING - 1}, std::max(end - revised - settled, 0));
            }
            return std::vector<float>(level.begin(), level.end() - revised);
        };
        const std::vector<float> one_pass = run(RING, 0);
        for (const auto& [block, revised] : {std::pair{256, 25}, {64, 25}, {16, 40}, {333, 1}})
            EXPECT_EQ(run(block, revised), std::vector<float>(one_pass.begin(), one_pass.end() - revised))
                << "hang " << hang << ", blocks of " << block << ", " << revised << " revised";
    }
}

} // namespace
} // namespace nivora
