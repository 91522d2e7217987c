/*
 * Checks the removal of impulses from timf2, from the pulse shape and the fit of a single pulse up
 * to the whole Blanker. The helpers build pulses, noise and tones as plain vectors, so a test
 * still knows the undisturbed signal after it has put the sum into a ring. BlankerRun plays the
 * writer and the reader around a Blanker: it writes a block, runs the pass that next_pass offers,
 * and then reads up to settled_point. Its ring positions and settings live on between calls of
 * feed, so a second call continues the same stream.
 */
#include "wideband/blanker/blanker.h"

#include "wideband/blanker/dumb_blanker.h"
#include "wideband/blanker/pulse_fit.h"
#include "wideband/timf2_fixture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace nivora::test {
namespace {

constexpr int BINS = 2048;
constexpr float NOISE_POWER = 200;

/// Half amplitude at 0.4 of the sampling rate from the centre.
std::vector<float> soft_response() {
    // The amplitude is 1 at the centre, 0.5 near bins 205 and 1843, and about 1e-6 at bin 0, so
    // the spectrum has no sharp step where it wraps.
    std::vector<float> response;
    for (int bin = 0; bin < BINS; ++bin)
        response.push_back(0.5F * std::erfc((std::abs(bin / float{BINS} - 0.5F) - 0.4F) / 0.03F));
    return response;
}

/// BINS points of timf2 with a pulse of that peak at `time`.
std::vector<Complex> pulse_at(double time, Complex peak, std::span<const float> response) {
    // Dividing by the sum of the response makes the point at a whole `time` equal to `peak`, since
    // the phases of the bins agree there. At a fractional time the peak falls between two points.
    const float area = std::reduce(response.begin(), response.end());
    std::vector<Complex> bins;
    for (int bin = 0; bin < BINS; ++bin)
        bins.push_back(Complex(std::polar(double{response[bin]}, 2 * pi * bin * time / BINS)) * peak / area);
    const auto points = reference_dft(bins);
    return {points.begin(), points.end()};
}

// The square root of half the power assumes that noise() has a mean squared magnitude of 2.
std::vector<Complex> noise_of(int count, float power, unsigned seed = 1) {
    auto values = noise(count, seed);
    for (Complex& value : values)
        value *= std::sqrt(power / 2);
    return values;
}

// Works on its own copy of `sum`, so the caller's vector stays as the reference. `more` must fit
// behind `at`.
std::vector<Complex> plus(std::vector<Complex> sum, std::span<const Complex> more, Complex factor = 1,
                          int at = 0) {
    for (std::size_t i = 0; i < more.size(); ++i)
        sum[at + i] += factor * more[i];
    return sum;
}

// Squared distance between the ring and `expected`, summed from point `first`. Zero means that not
// one value differs.
double energy_beside(const Timf2Ring& ring, int channel, int first, std::span<const Complex> expected) {
    double energy = 0;
    for (int i = 0; i < std::ssize(expected); ++i)
        energy += std::norm(ring.weak(first + i, channel) - expected[i]);
    return energy;
}

// Half the bandwidth gives a wider pulse, so half_width grows from 3 to 4.
TEST(ImpulseShape, HasTheWidthOfItsResponse) {
    std::vector<float> half(BINS);
    std::fill_n(half.begin() + BINS / 4, BINS / 2, 1);
    const ImpulseShape flat(std::vector<float>(BINS, 1));
    EXPECT_EQ(flat.half_width(), 3);
    EXPECT_EQ(flat.size(), 256);
    EXPECT_EQ(ImpulseShape(half).half_width(), 4);
    EXPECT_EQ(ImpulseShape(std::vector<float>(256, 1)).size(), 128) << "a window must fit the spectrum";
}

TEST(PulseFit, RemovesThirtyDbOfAPulseWhereverItFalls) {
    const auto response = soft_response();
    const ImpulseShape shape(response);
    // The squares 0.64 and 0.36 add up to 1, so two channels together carry the same pulse energy
    // as one.
    const std::array<Complex, 2> polarization{0.8F, std::polar(0.6F, 1.0F)};
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> fraction;

    for (const auto& [channels, is_float] : {std::pair{1, true}, {1, false}, {2, true}, {2, false}}) {
        const OwnedRing ring(BINS, channels, is_float);
        double worst = 0;
        for (unsigned trial = 0; trial < 400; ++trial) {
            const double time = 1000 + fraction(generator);
            // The peak is 200 times the noise amplitude, or 46 dB above it, and still fits 16
            // bits. A phase of up to 7 radians covers the full circle.
            const auto pulse =
                pulse_at(time, std::polar(200 * std::sqrt(NOISE_POWER), 7 * fraction(generator)), response);
            std::vector<std::vector<Complex>> floors;
            for (int channel = 0; channel < channels; ++channel) {
                // Trial and channel together give a seed of their own, such as 6 and 7 for trial
                // 3, so the two channels' noise differs.
                floors.push_back(noise_of(BINS, NOISE_POWER, 2 * trial + channel));
                ring.set_weak(0, channel,
                              plus(floors.back(), pulse, channels == 1 ? 1 : polarization[channel]));
            }
            // Measures what lies on top of the known noise at points 900 to 1099: the whole pulse
            // before the subtraction, its remains afterwards.
            const auto pulse_energy = [&] {
                double sum = 0;
                for (int channel = 0; channel < channels; ++channel)
                    sum += energy_beside(ring, channel, 900, std::span(floors[channel]).subspan(900, 200));
                return sum;
            };
            const double before = pulse_energy();
            // The pulse falls between points 1000 and 1001, and the fit is started at the stronger
            // of the two.
            ASSERT_TRUE(subtract_pulse(ring, shape, ring->power(1000) > ring->power(1001) ? 1000 : 1001,
                                       NOISE_POWER, 1));
            worst = std::max(worst, pulse_energy() / before);
        }
        EXPECT_LT(db(worst), -30) << channels << " channels";
        RecordProperty("worst_db_" + std::to_string(channels) + (is_float ? "f" : "s"),
                       std::to_string(db(worst)));
    }
}

TEST(PulseFit, LeavesWhatIsNoPulseAlone) {
    const auto response = soft_response();
    const ImpulseShape shape(response);
    const auto pulse = pulse_at(1000, 3000, response);

    const OwnedRing burst(BINS, 1, true);
    // A tone burst over points 990 to 1009 is as strong as a pulse but much longer than the shape,
    // so the fit must refuse it and write nothing back.
    const auto chirp = plus(noise_of(BINS, NOISE_POWER), tone(20, 0.13, 3000), 1, 990);
    burst.set_weak(0, 0, chirp);
    EXPECT_FALSE(subtract_pulse(burst, shape, 1000, NOISE_POWER, 1));
    EXPECT_EQ(energy_beside(burst, 0, 0, chirp), 0);

    const OwnedRing unpolarized(BINS, 2, true);
    unpolarized.set_weak(0, 0, pulse);
    // The second channel has its pulse two points later, so no single polarization describes both.
    unpolarized.set_weak(2, 1, pulse);
    EXPECT_FALSE(subtract_pulse(unpolarized, shape, 1000, NOISE_POWER, 1));
}

TEST(DumbBlanker, SilencesRunsAndTheTailsOfStrongOnes) {
    const OwnedRing ring(256, 1, true);
    std::vector<Complex> points(100, 10);
    points[20] = 19; // under four times the noise
    points[50] = points[51] = 5000;
    ring.set_weak(220, 0, points);

    // The power of 19 is 361, over the limit of 300 but under 400, and costs one point. The strong
    // pair also takes two points before it and four after, 48 to 55, which makes 1 + 8 = 9. The
    // range crosses the end of the ring at i = 36.
    EXPECT_EQ(blank_strong_points(ring, {220, 319}, {.limit = 300, .noise = 100, .pulse_width = 4}, nullptr),
              9);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(ring->power(220 + i) == 0, i == 20 || (i >= 48 && i < 56)) << i;
}

/// A blanker behind a writer that comes in uneven blocks and laps the ring.
class BlankerRun {
public:
    explicit BlankerRun(std::optional<ImpulseShape> shape) : blanker(ring, {64, 80}, std::move(shape)) {
        settings.limit_dumb = 1000;
        settings.limit_clever = 2000;
    }

    /// Returns what a reader that keeps right behind the blanker gets.
    std::vector<Complex> feed(std::span<const Complex> input, Blanker::WeakPath weak_path = {}) {
        std::vector<Complex> output;
        // Block sizes run 7, 224, 642 and so on, and stay between 7 and 707, well below the 4096
        // points of the ring.
        for (std::size_t done = 0, size = 7; done < input.size(); done += size, size = 7 + size * 31 % 701) {
            const auto block = input.subspan(done, std::min(size, input.size() - done));
            ring.set_weak(written_, 0, block);
            written_ = ring->wrap(written_ + static_cast<int>(block.size()));
            // Short blocks may give no pass. `outcome` then keeps the result of the last one that
            // ran.
            if (const auto pass = blanker.next_pass(written_))
                outcome = blanker.run(*pass, settings, weak_path);
            for (; read_ != blanker.settled_point(); read_ = ring->wrap(read_ + 1))
                output.push_back(ring->weak(read_, 0));
        }
        return output;
    }

    // Must be declared before `blanker`, which is constructed from it.
    OwnedRing ring{4096, 1, true};
    Blanker blanker;
    HiresGraphParams settings;
    Blanker::Outcome outcome{};

private:
    int written_ = 0;
    int read_ = 0;
};

TEST(Blanker, SubtractsEveryPulseBeforeAReaderSeesIt) {
    const auto response = soft_response();
    const auto wanted = plus(noise_of(60'000, NOISE_POWER), tone(60'000, 0.3, 10));
    auto input = wanted;
    // Each pulse comes 0.0317 points later within its block than the one before, so the series
    // passes through the positions between two points.
    for (int at = 0; at + BINS < 60'000; at += 317)
        input = plus(input, pulse_at(1000 + at * 1e-4, std::polar(2800.0F, 0.1F * at), response), 1, at);

    BlankerRun run{ImpulseShape(response)};
    run.settings.mode_dumb = BLANKER_MANUAL;
    run.settings.limit_dumb = 100'000; // would chop a pulse that the clever blanker has yet to see whole
    const auto output = run.feed(input);

    ASSERT_GT(output.size(), 59'000U);
    for (std::size_t i = 0; i < output.size(); ++i)
        ASSERT_LT(std::abs(output[i] - wanted[i]), 100) << i;
    // Noise of 200 plus a tone of amplitude 10, thus power 100, makes 300. The pulses must not
    // raise it.
    EXPECT_NEAR(run.blanker.report().noise_level, 300, 40);
    EXPECT_EQ(run.settings.limit_clever, 10 * run.blanker.report().noise_level);
    EXPECT_EQ(run.settings.limit_dumb, 100'000);
}

TEST(Blanker, TheAutomaticLimitFindsAnyNoiseLevel) {
    for (const float power : {50.0F, 2e4F, 1e8F}) {
        BlankerRun run(std::nullopt);
        run.feed(noise_of(100'000, power));
        // Both directions are tried: the starting limit of 1000 is 20 times the weakest noise but
        // far below the other two. Gaussian noise exceeds five times its mean power in e^-5 = 0.7
        // % of the points, which fits the 2 % allowed below.
        EXPECT_NEAR(run.settings.limit_dumb / power, 5, 1) << power;
        EXPECT_LT(run.blanker.report().blank_percent, 2) << power;
    }
}

TEST(Blanker, FreezesItsLimitsWhileTheMaskTakesNearlyAll) {
    BlankerRun run(std::nullopt);
    run.feed(noise_of(20'000, 50), {.fraction = 0.09F});
    EXPECT_EQ(run.outcome, Blanker::Outcome::WEAK_PATH_STARVED);
    EXPECT_EQ(run.settings.limit_dumb, 1000);

    run.feed(noise_of(20'000, 50), {.fraction = 0.5F});
    // The test feeds the full power of 50 while claiming half the bins, so the level counts as 50
    // / 0.5 = 100, and five times that is 500.
    EXPECT_NEAR(run.settings.limit_dumb, 500, 50) << "half the bins carry half the noise";
}

} // namespace
} // namespace nivora::test
