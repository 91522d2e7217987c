/*
 * Builds the spectra that a receiver with a known uneven filter would deliver for a pulse train,
 * and checks the steps that turn them into a correction for that filter. The first test runs the
 * whole path: the collected pulses are averaged, the response is measured, a desired shape is
 * chosen, and the improved correction is multiplied by the known filter to see what error is left.
 * The later tests feed single steps with input whose right answer follows from arithmetic, among
 * them damaged, silent or too scarce input.
 */
#include "wideband/calibration/centre_fit.h"
#include "wideband/calibration/desired_shape.h"
#include "wideband/calibration/pulse_meter.h"
#include "wideband/calibration/receiver_response.h"
#include "wideband/calibration/shortening.h"

#include "dsp/response_resizing.h"
#include "wideband/timf2_fixture.h"

#include <gtest/gtest.h>

namespace nivora::test {
namespace {

constexpr int BINS = 4096;

/// 4.4 dB of ripple and 35 degrees of curvature up to 0.35 of the rate, and flanks beyond.
ComplexDouble receiver_filter(double frequency) {
    const double ripple_db = 2.2 * std::sin(2 * pi * 2.5 * frequency);
    // At 0.43 of the rate the argument is zero and erfc gives 1, so half the amplitude is left
    // there.
    const double flank = 0.5 * std::erfc((std::abs(frequency) - 0.43) / 0.02);
    return std::polar(flank * std::pow(10, ripple_db / 20), 35 * pi / 180 * std::pow(frequency / 0.35, 2));
}

struct PulseTrainSignal {
    double period = 340.3;
    double sn_db = 41; ///< in each point of a pulse's spectrum
    double delay = 0;  ///< samples

    /// The `index`-th stretch of BINS samples, as the first FFT gives it.
    std::vector<Complex> transform(unsigned index, unsigned seed = 0) const {
        std::vector<ComplexDouble> spectrum(BINS);
        // The first pulse moves on by 123.456 samples per stretch, modulo the period: index 3
        // starts at 370.368 - 340.3 = 30.068. Pulses therefore fall between samples, at another
        // place in each stretch. None is put into the last 50 samples.
        for (double time = std::fmod(index * 123.456, period) + delay; time < BINS - 50; time += period) {
            for (int bin = 0; bin < BINS; ++bin) {
                const double frequency = (bin < BINS / 2 ? bin : bin - BINS) / double{BINS};
                // A pulse between two samples cannot be written into a sample array, so it is made
                // as a phase slope over frequency. The upper half of the bins holds the negative
                // frequencies: bin 4095 is -1/4096.
                spectrum[bin] += std::polar(1.0 / BINS, -2 * pi * frequency * time);
            }
        }
        for (int bin = 0; bin < BINS; ++bin)
            spectrum[bin] *= receiver_filter((bin < BINS / 2 ? bin : bin - BINS) / double{BINS});

        const auto pulses = reference_dft(spectrum, +1);
        const auto level = static_cast<float>(std::pow(10, -sn_db / 20) / std::sqrt(2 * period));
        // Doubling the index leaves room for a second channel with its own noise: stretch 3 takes
        // seed 6 for one channel and 7 for the other.
        auto samples = noise(BINS, 2 * index + seed);
        for (int i = 0; i < BINS; ++i)
            samples[i] = level * samples[i] + Complex(pulses[i]);
        return first_fft_of(samples, CALIBRATION_WINDOW_POWER);
    }

    PulseCollector collect(unsigned transforms) const {
        PulseCollector collector(BINS, 1, static_cast<float>(period), true);
        for (unsigned i = 0; i < transforms; ++i)
            EXPECT_FALSE(collector.add_transform({transform(i)}).too_noisy);
        return collector;
    }
};

FilterCorrection neutral_correction(int points) {
    return {{std::vector<Complex>(points, 1)}, std::vector<float>(points, 1)};
}

/// The frequency of a point of a calibration spectrum, in cycles per sample.
double frequency_of(int point, int points) {
    // Zero frequency lies at points / 2, unlike in the spectrum built by transform(), which begins
    // with it.
    return static_cast<double>(point) / points - 0.5;
}

TEST(FilterCalibration, MakesTheResponseFlatAndItsPhaseLinear) {
    const PulseCollector collector = PulseTrainSignal().collect(60);
    // Each of the 60 stretches holds 11 or 12 pulses, so the collector may pass over three
    // quarters of them and still meet this.
    ASSERT_GT(collector.counts().accepted, 150);
    const auto pulses = collector.average().value();
    const int points = points_of(pulses);

    const FilterCorrection old = neutral_correction(points);
    const auto response = ReceiverResponse::measure(pulses, old, true).value();
    // The edges are expected slightly outside the half-amplitude points at 0.43; at 0.435 the
    // flank still passes about 0.36.
    EXPECT_NEAR(frequency_of(response.low_edge, points), -0.435, 0.01);
    EXPECT_NEAR(frequency_of(response.high_edge, points), 0.435, 0.01);
    const auto shape =
        DesiredShape::for_filter(points, response.low_edge, response.high_edge, SHAPE_ERFC).value();

    // As it is installed: at the first FFT's resolution, and on its conjugate spectrum.
    std::vector<Complex> factors = impulse_response(improve_correction(old, pulses, shape.values()));
    factors = resize_filtercorr(factors, 1, BINS, Domain::FREQUENCY);
    const auto overall = [&](int bin) {
        // The factors act on conjugated bins, so the filter has to be conjugated too. Otherwise
        // the two phases would add up instead of cancelling.
        return ComplexDouble(factors[bin]) * std::conj(receiver_filter(frequency_of(bin, BINS)));
    };
    const int low = BINS * 15 / 100;
    const int high = BINS * 85 / 100;
    ComplexDouble step;
    // The angle of the summed ratios is the mean phase advance per bin. That is a plain delay and
    // no error, so it is taken out below. Summing complex numbers instead of angles keeps wraps at
    // pi out of the mean. The bins run from 614 to 3481, or -0.35 to 0.35 of the rate.
    for (int bin = low; bin < high; ++bin)
        step += overall(bin + 1) / overall(bin);

    std::vector<double> levels, phases;
    for (int bin = low; bin <= high; ++bin) {
        // Skips the centre and 122 bins on either side, so the limits below say nothing about the
        // response there.
        if (std::abs(frequency_of(bin, BINS)) < 0.03)
            continue;
        const ComplexDouble relative =
            overall(bin) / overall(low) / std::polar(1.0, std::arg(step) * (bin - low));
        levels.push_back(db(std::norm(relative)));
        phases.push_back(std::arg(relative) * 180 / pi);
    }
    const auto spread = [](const auto& values) {
        return std::ranges::max(values) - std::ranges::min(values);
    };
    // For comparison, the filter alone spreads by 4.4 dB and about 35 degrees over this range.
    EXPECT_LT(spread(levels), 0.3);
    EXPECT_LT(spread(phases), 2);
    RecordProperty("db", std::to_string(spread(levels)));
    RecordProperty("degrees", std::to_string(spread(phases)));
}

TEST(PulseSpectrum, HasASpurWhereThePassbandIsRoughOrItsPhaseBreaks) {
    Fft fft(512);
    std::vector<Complex> pulse = noise(512);
    pulse[0] = 3000;
    const PulseSpectrum clean(pulse, fft, true);
    const auto spoilt_by = [&](auto change) {
        // Each change meets a fresh pair of clean spectra, so the cases do not build on one
        // another.
        std::array spectra{clean, clean};
        change(spectra[1]);
        return has_spur(spectra);
    };
    const auto rough = [](int points) {
        return [points](PulseSpectrum& spectrum) { std::fill_n(&spectrum.deviation[100], points, 1e6F); };
    };
    // Five rough points in a row are tolerated, and the sixth makes a spur.
    EXPECT_FALSE(spoilt_by(rough(5)));
    EXPECT_TRUE(spoilt_by(rough(6)));
    EXPECT_TRUE(spoilt_by([](PulseSpectrum& spectrum) { spectrum.curvature[100] += 2; }));
    EXPECT_FALSE(spoilt_by([](PulseSpectrum& spectrum) { spectrum.curvature[100] += 2 * pi; }))
        << "a whole turn";
}

TEST(PulseCollector, CopesWithShortPeriods) {
    const auto fast = PulseTrainSignal{.period = 50.3}.collect(6).average();
    ASSERT_TRUE(fast);
    // The ripple has its crest at 0.1 of the rate and its trough at -0.1. In a spectrum of 64
    // points, 38 and 26 lie at 0.094 and -0.094, so nearly the full 4.4 dB must show.
    EXPECT_NEAR(db(fast->front()[38].power / fast->front()[26].power), 4.4, 0.5);
}

TEST(PulseCollector, MeasuresTheDelayBetweenChannelsAndComplainsOfTheWorse) {
    PulseCollector collector(BINS, 2, 340.3F, true);
    for (unsigned i = 0; i < 45; ++i)
        collector.add_transform(
            {PulseTrainSignal().transform(i), PulseTrainSignal{.delay = 0.4}.transform(i, 1)});
    EXPECT_NEAR(collector.time_difference(), 0.4, 0.1);
    const auto pulses = collector.average().value();
    const auto difference = [&](int point) { return pulses[1][point].phase - pulses[0][point].phase; };
    // A delay d turns the phase by 2 pi f d. The check takes the 256 points between the two as
    // half the band, f = 0.5, so 0.4 samples make about 1.26 radians.
    EXPECT_NEAR(difference(384) - difference(128), pi * collector.time_difference(), 0.05);

    PulseCollector noisy(BINS, 2, 340.3F, true);
    bool complained = false;
    // The poor channel comes first and the good one second, so a verdict resting on the last
    // channel alone would never complain.
    for (unsigned i = 0; i < 45 && !complained; ++i)
        complained = noisy
                         .add_transform(
                             {PulseTrainSignal{.sn_db = 5}.transform(i), PulseTrainSignal().transform(i, 1)})
                         .too_noisy;
    EXPECT_TRUE(complained);
}

TEST(PulseMeter, FindsThePeriodDespiteMissingAndStrayPulses) {
    std::vector<double> power;
    for (const Complex sample : noise(16384))
        power.push_back(std::norm(sample));
    // Silence has no period, and the result is then empty.
    EXPECT_FALSE(PulseMeter().measure(std::vector<double>(16384)));

    for (int pulse = 0; pulse < 48; ++pulse)
        if (pulse % 11 != 5)
            power[static_cast<int>(pulse * 340.3)] = 1e6;
    // The stray pulse stands midway between pulse 15 and the missing 16: 15.5 * 340.3 = 5274.65.
    power[5275] = 1e6;
    const PulseTrain train = PulseMeter().measure(power).value();
    EXPECT_NEAR(train.period, 340.3, 0.1);
    EXPECT_NEAR(train.signal_to_noise, 58, 4)
        << "54 dB, and more since the quieter samples count as the noise";
}

TEST(DesiredShape, StaysSoundWhateverKeysArePressed) {
    std::mt19937 generator(1);
    for (const auto& [low, high] : {std::pair{30, 480}, {6, 60}}) {
        // One shape lives through all 400 runs, so the key presses pile up and push it to
        // extremes.
        DesiredShape shape = DesiredShape::for_filter(512, low, high, SHAPE_ERFC).value();
        for (int run = 0; run < 400; ++run) {
            const unsigned key = generator() % 7;
            const int step = key % 2 == 0 ? 10 : -10;
            // Keys 0 to 5 form three pairs of opposite steps: key 2 shifts by 10 and key 3 by -10.
            // Key 6 ignores the step.
            for (unsigned repeat = generator() % 40; repeat > 0; --repeat)
                key < 2   ? shape.widen(step)
                : key < 4 ? shape.shift(step)
                : key < 6 ? shape.soften(step)
                          : shape.switch_kind();

            const auto values = shape.values();
            const auto top = std::ranges::max_element(values);
            ASSERT_GT(*top, 0.7);
            // The shape must be a single hump, which never falls before its maximum nor rises
            // after it.
            ASSERT_TRUE(std::is_sorted(values.begin(), top) &&
                        std::is_sorted(top, values.end(), std::greater()));
            // As long as no value is negative, a zero sum means that both ends are zero.
            ASSERT_EQ(values.front() + values.back(), 0);
        }
    }
}

TEST(CentreFit, CarriesTheResponseAcrossTheCentre) {
    constexpr int POINTS = 512;
    const auto truth = [](int point) {
        // x changes sign between a point p and its mirror 511 - p. The terms 0.2x and 0.4x are
        // therefore the antisymmetric parts of amplitude and phase, and 1 + 0.5x² and 0.3x² the
        // symmetric ones.
        const float x = (static_cast<float>(point) - 255.5F) / 256;
        return std::polar(1 + 0.2F * x + 0.5F * x * x, 0.4F * x + 0.3F * x * x);
    };
    PerChannel<Complex> measured(1);
    // Points 250 to 261 mirror each other, so the damage, threefold and one radian off, is the
    // same on both sides of the centre.
    for (int point = 0; point < POINTS; ++point)
        measured[0].push_back(truth(point) * (point >= 250 && point < 262 ? std::polar(3.0F, 1.0F) : 1));

    SymmetricParts parts(measured);
    const auto replace = [&](PerChannel<float>& curves, PolynomialForm form, int terms) {
        // The fit uses 128 to 245, clear of the damage that starts at 250. Its values take over
        // from 240, a little before the damaged points.
        const auto fit = cdisc_poly_fit(curves, parts.calib_fit_weight, 128, 245, form, terms).value();
        std::copy(fit.values[0].begin() + 240, fit.values[0].end(), curves[0].begin() + 240);
    };
    replace(parts.antisymmetric_amplitude, {.offset = 1}, 3);
    replace(parts.antisymmetric_phase, {.constant = true}, 5);
    replace(parts.symmetric_amplitude, {.even = true, .constant = true}, 6);
    replace(parts.symmetric_phase, {.even = true, .constant = true}, 3);
    const auto mended = parts.recombine();
    for (int point = 1; point < POINTS - 1; ++point)
        ASSERT_LT(std::abs(mended[0][point] - truth(point)), 0.005) << point;

    // Three terms cannot be drawn from so short a stretch, and the fit then returns nothing.
    EXPECT_FALSE(cdisc_poly_fit(parts.symmetric_phase, parts.calib_fit_weight, 128, 130, {}, 3));
}

TEST(Shortening, LevelsSpikesAndKeepsThePointsThatCount) {
    FilterCorrection smooth = neutral_correction(BINS);
    for (int bin = 0; bin < BINS; ++bin) {
        // The desired flank at 0.38 lies inside the receiver's own at 0.43, so the factors fade
        // out before the filter does.
        smooth.desired[bin] =
            static_cast<float>(0.5 * std::erfc((std::abs(frequency_of(bin, BINS)) - 0.38) / 0.02));
        smooth.factors[0][bin] = Complex(receiver_filter(frequency_of(bin, BINS))) * smooth.desired[bin];
    }
    FilterCorrection spiked = smooth;
    spiked.factors[0][1500] *= 0.3F;
    EXPECT_TRUE(ShorteningAdvice(impulse_response(spiked), 1).noisy);

    remove_spikes(spiked);
    // Levelling may rescale the curve as a whole, so the mended bin is judged against the change
    // at bin 2000, well away from the spike.
    const Complex scale = spiked.factors[0][2000] / smooth.factors[0][2000];
    EXPECT_LT(std::abs(spiked.factors[0][1500] / smooth.factors[0][1500] / scale - 1.0F), 0.01);

    const auto response = impulse_response(spiked);
    const ShorteningAdvice advice(response, 1);
    EXPECT_EQ(advice.lost.size(), 11U);
    EXPECT_EQ(advice.size, 64);
    EXPECT_FALSE(advice.noisy);
    // Cuts the response from 4096 points to 128, twice the advised 64, and stretches it again.
    // Within about 0.3 of the rate either way, 1 percent is all it may lose.
    const auto reloaded =
        resize_filtercorr(resize_filtercorr(response, 1, 128, Domain::TIME), 1, BINS, Domain::FREQUENCY);
    for (int bin = BINS / 5; bin < 4 * BINS / 5; ++bin)
        ASSERT_LT(std::abs(reloaded[bin] / spiked.factors[0][bin] - 1.0F), 0.01) << bin;

    // With nothing to level, the factors must come back exactly equal. A flat spectrum is a single
    // impulse in time, so a very short response holds it.
    FilterCorrection flat = neutral_correction(256);
    remove_spikes(flat);
    EXPECT_EQ(flat.factors, neutral_correction(256).factors);
    EXPECT_EQ(ShorteningAdvice(impulse_response(flat), 1).size, 8);
}

} // namespace
} // namespace nivora::test
