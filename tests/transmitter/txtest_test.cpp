// TX TEST looks at the station's own keyed carrier as the receiver takes it in: the first stage measures each
// slice of the band, the second shows the envelope on the oscilloscope.
#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "dsp/fft_descriptor.h"
#include "dsp/windows.h"
#include "transmitter/txtest/envelope_recorder.h"
#include "transmitter/txtest/slice_meter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace nivora {
namespace {

constexpr int RATE = 48000;
constexpr int SIZE = 1024; ///< of the first FFT, with a sin^2 window, half overlapped
constexpr double CARRIER_HZ = 3000;
constexpr double PERIOD_S = 0.2;
constexpr double AMPLITUDE = 20000;

/// A dot every 0.2 s: up for 5 ms along a raised cosine, 60 ms on, down again.
double keying(double seconds, double rise_s) {
    const double t = std::fmod(seconds, PERIOD_S) - 0.05;
    const double on = 0.06;
    const auto edge = [&](double x) {
        return x <= 0 ? 0 : x >= 1 ? 1 : 0.5 - 0.5 * std::cos(std::numbers::pi * x);
    };
    return edge(t / rise_s) * edge((on + rise_s - t) / rise_s);
}

/// 10 to 90 % of the first rise at or after `from`, in samples.
template <class Level>
double rise_samples(Level level, long from, long to) {
    double peak = 0;
    for (long i = from; i < to; ++i)
        peak = std::max<double>(peak, level(i));
    long i10 = from;
    while (level(i10) < 0.1 * peak)
        ++i10;
    long i90 = i10;
    while (level(i90) < 0.9 * peak)
        ++i90;
    return static_cast<double>(i90 - i10);
}

/// The first FFT's transforms of the received carrier, zero frequency first.
struct KeyedCarrier {
    explicit KeyedCarrier(double rise_s) : rise_s(rise_s) {}

    std::vector<Complex> transform(long first_sample) {
        std::vector<Complex> block(SIZE);
        for (int n = 0; n < SIZE; ++n) {
            const double t = static_cast<double>(first_sample + n) / RATE;
            const double phase = 2 * std::numbers::pi * CARRIER_HZ * t;
            block[n] = static_cast<float>(window[n] * AMPLITUDE * keying(t, rise_s)) *
                       Complex(static_cast<float>(std::cos(phase)), static_cast<float>(std::sin(phase)));
        }
        fft.forward(block);
        for (Complex& bin : block)
            bin = std::conj(bin); // the first FFT's output
        return block;
    }

    double rise_s;
    Fft fft{SIZE};
    std::vector<float> window = make_window_float(WINDOW_FULL, SIZE, 2);
};

TEST(TxTest, TheOscilloscopeShowsTheRiseTimeOfTheCarrier) {
    for (const double rise_s : {0.002, 0.005, 0.010}) {
        KeyedCarrier carrier(rise_s);
        EnvelopeRecorder recorder(SIZE, 1 << 16);
        for (long sample = 0; sample < RATE; sample += SIZE / 2) {
            std::vector<Complex> spectrum = carrier.transform(sample);
            recorder.timf2_oscill_transform(spectrum);
        }
        // The point that the oscilloscope triggers on, as for a new picture after 0.6 s.
        const long from = static_cast<long>(0.6 * RATE);
        const long trigger = recorder.timf2_oscill_trigger(from, from + RATE / 5, RATE / 5, TRIGGER_LOW_RISE);
        const double shown = rise_samples([&](long i) { return recorder.at(i).amplitude; }, trigger - 100,
                                          trigger + RATE / 10);
        const double sent = rise_samples(
            [&](long i) { return keying(static_cast<double>(i) / RATE, rise_s); }, from, from + RATE / 5);
        EXPECT_NEAR(shown / sent, 1, 0.1) << rise_s;
        // The carrier is a steady phase step of 2 pi 3000 / 48000, negative for a positive frequency.
        EXPECT_NEAR(recorder.at(trigger + 400).phase_step, -2 * std::numbers::pi * CARRIER_HZ / RATE, 1e-3);
    }
}

TEST(TxTest, SamplingResumedAfterAPauseShowsNothingOfTheCarrierBeforeIt) {
    KeyedCarrier carrier(0.005);
    EnvelopeRecorder recorder(SIZE, 1 << 16);
    for (long sample = 0; sample < RATE / 10; sample += SIZE / 2) { // paused in the middle of a dot
        std::vector<Complex> spectrum = carrier.transform(sample);
        recorder.timf2_oscill_transform(spectrum);
    }
    const long paused_at = recorder.end();
    ASSERT_GT(recorder.at(paused_at - 1).amplitude, 0.5 * AMPLITUDE);

    recorder.restart(); // and resumed while the carrier is off
    for (int transforms = 0; transforms < 4; ++transforms) {
        std::vector<Complex> silence(SIZE);
        recorder.timf2_oscill_transform(silence);
    }
    EXPECT_GE(recorder.end() - paused_at, SIZE);
    for (long i = paused_at - SIZE; i < recorder.end(); ++i)
        ASSERT_EQ(recorder.at(i).amplitude, 0) << i - paused_at;
}

TEST(TxTest, TheSliceOfTheCarrierHoldsItsPowerWhileKeyed) {
    rx_mode = RX_MODE_TXTEST;
    genparm[GP_FIRST_FFT_WINDOW] = 2;
    FftDescriptor mixer{.size = 64, .n = 6, .interleave_points = 32, .new_points = 32};
    make_fft_descriptor(mixer, GP_FIRST_FFT_WINDOW);
    const int filter_bins = static_cast<int>(2400 / (static_cast<double>(RATE) / SIZE));
    SliceMeter meter(mixer, filter_bins);
    KeyedCarrier carrier(0.005);
    const int carrier_bin = static_cast<int>(CARRIER_HZ * SIZE / RATE);
    const int far_bin = carrier_bin + static_cast<int>(2 * 1200.0 * SIZE / RATE);
    float keyed = 0, unkeyed = 1e30f, elsewhere = 0;
    for (long sample = 0; sample < RATE / 2; sample += SIZE / 2) {
        const std::vector<Complex> spectrum = carrier.transform(sample);
        const double t = static_cast<double>(sample + SIZE / 2) / RATE;
        const SliceMeter::Power here = meter.measure(spectrum, carrier_bin);
        if (keying(t - 0.01, 0.005) == 1 && keying(t + 0.01, 0.005) == 1)
            keyed = std::max(keyed, here.mean);
        if (keying(t - 0.02, 0.005) == 0 && keying(t + 0.02, 0.005) == 0)
            unkeyed = std::min(unkeyed, here.peak);
        elsewhere = std::max(elsewhere, meter.measure(spectrum, far_bin).peak);
    }
    ASSERT_GT(keyed, 0);
    EXPECT_LT(10 * std::log10(unkeyed / keyed + 1e-30), -60);
    EXPECT_LT(10 * std::log10(elsewhere / keyed), -40);
}

} // namespace
} // namespace nivora
