// The chain from timf3 to the sound card's samples, stepped by hand and without its threads.

#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "core/params/pg.h"
#include "core/params/ui.h"
#include "narrowband/baseband/demodulation.h"
#include "narrowband/baseband/filter.h"
#include "narrowband/baseband/levels.h"
#include "narrowband/baseband/measurements.h"
#include "narrowband/baseband/mix2.h"
#include "narrowband/baseband/polarization.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/baseband/setup.h"
#include "narrowband/fft3/fft3.h"
#include "narrowband/fft3/shown_spectrum.h"
#include "narrowband/morse/characters.h"
#include "narrowband/morse/decoder.h"
#include "narrowband/morse/morse.h"
#include "narrowband/narrowband_thread.h"
#include "narrowband/output/da_output.h"
#include "narrowband/output/output.h"
#include "narrowband/output/output_modes.h"
#include "signal_checks.h"
#include "streams/daout.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/timf3.h"
#include "wideband/setup/rx_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>

namespace nivora {
namespace {

// Both the output's requested rate and the rate by which the checks turn Hz into cycles per
// sample, so the two cannot drift apart.
constexpr int AUDIO_RATE = 48000;

/// The signal on the air, as a function of time, relative to the listening frequency.
using Signal = std::function<ComplexDouble(double)>;

Signal tone(double hz, double amplitude = 1) {
    return [=](double t) { return std::polar(amplitude, TURN * hz * t); };
}

// Drives the receiver's global state in place of its threads. A test sets parameters, calls
// start() to build the stages from them, then feeds signals with hear(). Samples go into timf3 one
// at a time, and as soon as the third FFT has enough, step() runs it, the second mixer, the Morse
// decoder if enabled, and the output. The rings timf3 and daout work on memory that the fixture
// owns. A parameter changed after start() is generally followed by another start(), which also
// rewinds the rings and the signal's clock.
class Chain : public testing::Test {
protected:
    // What one hear() collected. The raw and out samples are at baseband_sampling_speed, the first
    // pair of each sample only; left and right are at AUDIO_RATE, in the units of 16-bit samples.
    // A change of filter shows in raw, a change of demodulator in out.
    struct Heard {
        std::vector<Complex> raw;
        std::vector<Complex> out;
        std::vector<double> left;
        std::vector<double> right;
    };

    // The parameters are globals that outlive a test, so they are given known values here and a
    // test states just what it changes.
    void SetUp() override {
        ui = {.max_dma_rate = 300,
              .rx_rf_channels = 1,
              .rx_ad_speed = 48000,
              .rx_max_da_channels = 2,
              .rx_max_da_bytes = 2,
              .rx_min_da_channels = 1,
              .rx_min_da_bytes = 1,
              .min_dma_rate = 30};
        genparm = {};
        genparm[GP_FIRST_MIXER_NO_OF_CHANNELS] = 1;
        genparm[GP_THIRD_FFT_WINDOW] = 2;
        genparm[GP_BASEBAND_STORAGE_TIME] = 2;
        genparm[GP_OUTPUT_SAMPLING_SPEED] = AUDIO_RATE;
        // step() reads the sound as frames of two 16-bit samples. The tests of other output modes
        // keep this 3 and add their bits on top of it.
        genparm[GP_DEFAULT_OUTPUT_MODE] = 3;
        bg = {};
        bg.filter_flat = 250;
        bg.bfo_freq = 500;
        bg_notches.clear();
        pol = {};
        rx_mode = RX_MODE_CW;
        make_rx_run(); // the S-meter's intervals are counted by a run, which the wideband build would make
    }

    // Undoes the setup in reverse: first what start() built, then the run from SetUp().
    void TearDown() override {
        free_baseband();
        drop_rx_run();
    }

    /// Sets up as the baseband window does. A tone of amplitude 1 comes out at about `loudness`.
    void start(float rate = 6000, int size = 1024, double loudness = 10000) {
        run_sizes.formats.twice_rf_channels = 2 * ui.rx_rf_channels;
        run_sizes.timf3.timf3_sampling_speed = rate;
        timf2_sampling_speed = 8 * rate;
        // Counted in floats: 65536 of them hold 32768 complex samples of one channel, about 5.5 s
        // at the default rate of 6000 Hz.
        run_sizes.timf3.timf3_size = 1 << 16;
        timf3_memory_.assign(timf3_size, 0);
        // Attached again at every start, since assign() may have moved the memory that the ring
        // pointed to.
        timf3.attach(timf3_memory_, timf3_size);
        timf3.reader(TIMF3_FFT3).set_role(ReaderRole::HOLDS);
        timf3.rewind();
        // The signal begins at the same phase after every start, so two runs on a signal without
        // noise can be compared sample for sample.
        time_ = 0;
        baseband_state = BASEBAND_RUNNING;
        // Two bins of the transform wanted: 2 * 6000 / 1024 is 11.7 Hz with the defaults.
        bg.bandwidth = 2 * rate / size;

        // The output request is set anew here. A test that alters it by hand must do so after
        // start(), then call check_bg_parms() and restart_output() itself.
        init_output_request();
        check_bg_parms();
        init_fft3(size / 2);
        make_baseband_filter(size / 4);
        init_agc_constants();
        init_demodulation();
        reset_baseband_pointers();
        // Dividing by the transform's size keeps the loudness the same when a test picks another
        // size. With the defaults the gain is 10000 / (1.633 * 1024), or about 5.98.
        da_output_gain = static_cast<float>(loudness / (1.633 * size));

        daout_memory_.assign(1 << 15, 0);
        daout.attach(daout_memory_, static_cast<int>(daout_memory_.size()));
        daout.rewind();
        daout_set_roles();
        restart_output();
    }

    // Destroys the previous output, if there is one, and builds another from the channels, bytes
    // and sizes now in force. It has to come after whatever changes those.
    void restart_output() {
        output_.emplace(AudioFormat{AUDIO_RATE, rx_da_channels, rx_da_bytes}, rx_output_sizes(),
                        baseband_output(), daout);
    }

    // Feeds `seconds` of signal and returns what came out meanwhile. The time runs on from call to
    // call, so a tone continues without a jump in phase, and filters, AGC and squelch keep their
    // state. With one channel y is not called and may be left empty.
    Heard hear(double seconds, const Signal& x, const Signal& y = {}) {
        Heard heard;
        for (int n = 0; n < seconds * timf3_sampling_speed; ++n, time_ += 1.0 / timf3_sampling_speed) {
            // The channels of a sample lie side by side as complex numbers. The ring counts
            // floats, hence the division by 2 here and the two floats per channel published below.
            for (int channel = 0; channel < ui.rx_rf_channels; ++channel)
                as_complex(timf3.channel(0))[timf3.index(timf3.written()) / 2 + channel] =
                    Complex(std::conj((channel == 0 ? x : y)(time_)));
            timf3.publish(twice_rf_channels);
            if (fft3_can_run(fft3_settings()))
                step(heard);
        }
        return heard;
    }

    /// What is heard once the filters have settled.
    Heard settled(double seconds, const Signal& x, const Signal& y = {}) {
        // Four transform lengths and 0.1 s are fed and thrown away: 4 * 1024 / 6000 + 0.1 is 0.78
        // s with the defaults. It shares the clock with the measured part, so the signal runs
        // straight through.
        hear(4 * fft3_size / timf3_sampling_speed + 0.1, x, y);
        return hear(seconds, x, y);
    }

    // The gain for a steady tone, read before demodulation. timf3 holds the conjugate of the
    // signal, so a tone at +hz is looked for at -hz. It has no absolute scale; the tests use it in
    // ratios or compare it with zero.
    double response(double hz) {
        return std::abs(line_at(settled(0.5, tone(hz)).raw, -hz / baseband_sampling_speed));
    }

    // A real tone has half its amplitude at +hz and half at -hz, and line_at() looks at one of
    // them, hence the 2.
    static double amplitude(const std::vector<double>& audio, double hz) {
        return 2 * std::abs(line_at(audio, hz / AUDIO_RATE));
    }

    // The tone found at hz is subtracted, and what is left counts as disturbance, be it noise,
    // harmonics or DC. A tone of amplitude A has the mean square A * A / 2, which is where the 2
    // under the root comes from: amplitude 10000 over a rest of mean square 50 gives 10000 / 10, a
    // ratio of 1000.
    static double sinad(const std::vector<double>& audio, double hz) {
        const auto line = 2.0 * line_at(audio, hz / AUDIO_RATE);
        double rest = 0;
        for (std::size_t n = 0; n < audio.size(); ++n)
            rest += std::pow(audio[n] - (line * std::polar(1.0, TURN * hz * n / AUDIO_RATE)).real(), 2);
        return db(std::abs(line) / std::sqrt(2 * rest / audio.size()));
    }

    // Each part has a variance of one half, so the complex noise has the mean square rms * rms.
    // The result draws from the fixture's generator at every call: it must not outlive the
    // fixture, and two channels get independent noise. The generator starts from its default seed
    // in each test, so the noise repeats from run to run.
    Signal noisy(Signal signal, double rms) {
        return
            [=, this](double t) { return signal(t) + rms * ComplexDouble(gauss_(random_), gauss_(random_)); };
    }

private:
    void step(Heard& heard) {
        run_fft3(fft3_settings());
        // Noted before mix2() runs, because mix2() moves the write index on past the samples it
        // makes.
        const SampleBlock block{baseband_write_index(), mix2_new_points, baseband.mask()};
        ASSERT_TRUE(mix2_can_run());
        mix2();
        if (morse_decoding())
            cw_decode();
        for (int n = 0; n < block.count; ++n) {
            heard.raw.push_back(baseband.baseb_raw[block.at(n)]);
            // Each sample has baseb_out_pairs entries in this ring, and this is the first of them.
            heard.out.push_back(baseband.baseb_out[block.at(n) * baseb_out_pairs]);
        }
        // With an interval of 7 the baseband piles up for seven transforms before the output sees
        // it. Samples made since the last turn stay unheard when hear() returns.
        if (++steps_ % output_interval_ != 0)
            return;
        // One call may not deliver everything that is ready, since daout holds 32768 bytes, or
        // 8192 frames. So it is emptied and filled in turn until a call adds nothing.
        for (output_->make_da_output(); daout_fill() > 0; output_->make_da_output()) {
            for (; daout_fill() > 0; daout.reader(DAOUT_DEVICE).advance(4)) {
                std::int16_t frame[2];
                // Copied rather than cast, as the ring is made of bytes. A frame does not straddle
                // the ring's end, whose size is a multiple of 4.
                std::memcpy(frame, &daout.storage()[daout.index(daout.reader(DAOUT_DEVICE).position())],
                            sizeof frame);
                heard.left.push_back(frame[0]);
                heard.right.push_back(frame[1]);
            }
        }
    }

protected:
    /// Transforms of the third FFT between two turns of the output.
    int output_interval_ = 1;

private:
    int steps_ = 0;
    std::vector<float> timf3_memory_;
    std::vector<std::uint8_t> daout_memory_;
    std::optional<DaOutput> output_;
    double time_ = 0;
    std::mt19937 random_;
    std::normal_distribution<double> gauss_{0, std::sqrt(0.5)};
};

TEST_F(Chain, TheFilterIsFlatAndItsEdgesSteep) {
    start();
    const double centre = response(0);
    for (const double hz : {-225.0, -101.0, 37.0, 160.0, 225.0})
        EXPECT_NEAR(db(response(hz) / centre), 0, 0.1) << hz;
    // A bin is 5.86 Hz, so these tones lie about 9 and 17 bins outside the flat 250 Hz. Both sides
    // are tried because a filter off centre would pass on one of them.
    for (const int side : {-1, 1}) {
        EXPECT_LT(db(response(side * 303) / centre), -65);
        EXPECT_LT(db(response(side * 352) / centre), -90);
    }
}

// A tone above the listening frequency sounds lower: with the BFO at 500 Hz, an offset of 100
// gives 400 Hz and -100 gives 600 Hz. The cases go through several windows of the third FFT and
// both kinds of filter.
TEST_F(Chain, ACarrierSoundsCleanAtTheBfoLessItsOffset) {
    const struct {
        int window;
        FilterKind kind;
        double offset;
    } cases[] = {{2, FILTER_FFT, 0},   {2, FILTER_FFT, 100}, {1, FILTER_FFT, -100}, {4, FILTER_FFT, 100},
                 {8, FILTER_FFT, 100}, {9, FILTER_FFT, 100}, {2, FILTER_FIR, 100},  {3, FILTER_FIR, -100}};
    for (const auto& [window, kind, offset] : cases) {
        genparm[GP_THIRD_FFT_WINDOW] = window;
        bg.filter_kind = kind;
        baseband_reinit_request = true;
        start();
        const double figure = sinad(settled(3, tone(offset)).left, 500 - offset);
        EXPECT_GT(figure, 45) << window << ' ' << kind << ' ' << offset;
    }
}

TEST_F(Chain, TheFirFilterIsLouderButOfTheSameShape) {
    start();
    const double by_fft = response(100);
    bg.filter_kind = FILTER_FIR;
    start();
    // The level is compared with the FFT filter's, taken at the same rate and size: 4.2 dB is 1.62
    // times the amplitude. The stop band below is measured against that same level, so against the
    // FIR filter's own passband it is 4.2 dB lower still.
    EXPECT_NEAR(db(response(100) / by_fft), 4.2, 0.1);
    EXPECT_LT(db(response(352) / by_fft), -80);
}

TEST_F(Chain, NotchesCutAndMayLeaveNothing) {
    bg_notches = {{.pos = 500, .width = 150}};
    start();
    // The position is in thousandths and the width reaches to either side: 500 and 150 on a flat
    // part of 250 Hz cut about 125 Hz, give or take 37. A positive position falls below the
    // listening frequency, so the tone at +125 must pass.
    EXPECT_LT(db(response(-125) / response(125)), -50);

    // Copied before the second start() computes it anew. A notch over the whole passband leaves no
    // response to measure a width from, and the read-out must still be that of the filter without
    // the notch.
    const float width = bg_filter_bw_hz;
    bg_notches = {{.pos = 0, .width = 999}};
    start();
    EXPECT_EQ(response(0), 0);
    EXPECT_NEAR(bg_filter_bw_hz, width, 1e-3 * width);
}

TEST_F(Chain, ANotchStaysOnTheBinsItWasStoredFor) {
    // Thousandths of the distance from the centre to the skirt's zero; without a skirt, to the edge bin.
    const struct {
        int flat, curved; // bins
        Notch notch;
        // In the first case the centre is 40 bins out and half of 40 goes to each side, giving 20
        // to 60. The second has no width and cuts the edge bin alone, on the other side. In the
        // third the skirt moves the zero outwards, giving 29 bins out and 5 to each side.
        int nearest, farthest; // bins below the centre that the notch cuts
    } cases[] = {{40, 0, {1000, 500}, 20, 60}, {40, 0, {-1000, 0}, -40, -40}, {40, 10, {500, 100}, 24, 34}};
    for (const auto& [flat, curved, notch, nearest, farthest] : cases) {
        const float bin_hz = 6000.0F / 1024;
        // The half bin keeps the width clear of the step between two bin counts, where float
        // rounding could tip it: 40.5 bins must give 40. The curved width is stored as ten times
        // the Hz.
        bg.filter_flat = (flat + 0.5F) * bin_hz;
        bg.filter_curved = 10 * (curved + 0.5F) * bin_hz;
        bg_notches = {notch};
        start();
        ASSERT_EQ(baseband_filter().widths.flat, flat);
        ASSERT_EQ(baseband_filter().widths.curved, curved);
        const std::vector<float>& gain = baseband_filter().response;
        const int centre = fft3_size / 2;
        for (int below = nearest; below <= farthest; ++below)
            EXPECT_EQ(gain[centre - below], 0) << flat << ' ' << curved << ' ' << below;
        const int passing = curved == 0 ? flat + 1 : flat + 2 * curved - 1; // bins out to the first zero
        // The bins next to the notch must pass, unless they lie beyond the filter's edge and are
        // zero anyway. In the first case 19 is checked, while 61 is past the 41 bins that pass.
        for (const int beside : {nearest - 1, farthest + 1})
            if (std::abs(beside) < passing) {
                EXPECT_GT(gain[centre - beside], 0) << flat << ' ' << curved << ' ' << beside;
            }
    }
}

// At this rate a bin is not a round number of Hz. With bins = 15 the flat part is 15.5 bins and
// the curved one 7.75, which must come out as 15 and 7.
TEST_F(Chain, TheFilterKeepsItsWidthWhenRebuiltAtAnOddRate) {
    for (int bins = 1; bins < 200; bins += 7) {
        bg.filter_flat = (bins + 0.5F) * 5512.7F / 1024;
        bg.filter_curved = 10 * bg.filter_flat / 2;
        start(5512.7F);
        // Built a second time with the argument start() used, 1024 / 4. If a build wrote back a
        // slightly smaller width, this one would come out a bin short.
        make_baseband_filter(256);
        EXPECT_EQ(baseband_filter().widths.flat, bins);
        EXPECT_EQ(baseband_filter().widths.curved, bins / 2);
    }
}

TEST_F(Chain, TheReadOutWidthIsWhereATonePassesHalf) {
    struct Mode {
        RxMode mode;
        float skirt; // as stored: ten times the Hz
    };
    // Each mode with its default skirt, at the rates that 48 kHz gives through first-mixer reductions 0 to 8.
    for (const Mode mode : {Mode{RX_MODE_CW, 50}, {RX_MODE_SSB, 0}, {RX_MODE_AM, 250}, {RX_MODE_FM, 250}}) {
        for (float rate = 48000; rate >= 187.5F; rate /= 2) {
            // Starts the chain with a flat part of so many bins and returns the width shown in Hz.
            // It also leaves the count actually granted in bg_flat_bins, which the loops below
            // read.
            const auto width_for = [&](double bins) {
                rx_mode = mode.mode;
                bg.filter_flat = static_cast<float>(bins * rate / 512);
                bg.filter_curved = mode.skirt;
                baseband_reinit_request = true; // a new rate, as in a new run
                start(rate, 512);
                return baseband_filter().passband * bg_hz_per_point;
            };
            // The widths that the Up and Down arrows step through, from one bin to as wide as it goes.
            std::vector<int> steps{1};
            // From 1 the next request is 3.2 bins, then on from whatever was granted. The climb
            // ends when a wider request grants no more, or at 40 steps.
            while (steps.size() < 40) {
                width_for(steps.back() * 1.2 + 2);
                if (bg_flat_bins == steps.back())
                    break;
                steps.push_back(bg_flat_bins);
            }
            // On the way down each request starts from the width last granted, so these counts
            // generally differ from those of the climb.
            for (int bins = steps.back(); bins > 1;) {
                width_for(bins * 0.85 - 2);
                bins = bg_flat_bins;
                steps.push_back(bins);
            }
            for (const int bins : steps) {
                const double shown = width_for(bins);
                // Near the ends the filter lifts what the first mixer lets fall, and here nothing falls.
                const std::vector<float>& lift = fft3_shape().edge_taper;
                // Half the read-out width, counted in bins from the centre, usually ends between
                // two bins. With 512 points and 20.6 bins shown the edge is at 266.3, so the lift
                // is taken 0.7 from bin 266 and 0.3 from bin 267.
                const double edge = fft3_size / 2 + shown / 2 / bg_hz_per_point;
                const auto at_edge = static_cast<std::size_t>(edge);
                const double lifted =
                    std::lerp(std::sqrt(lift[at_edge]), std::sqrt(lift[at_edge + 1]), edge - at_edge) /
                    std::sqrt(lift[fft3_size / 2]);
                EXPECT_NEAR(response(shown / 2) / response(0) / lifted, 0.5, 0.03)
                    << "mode " << mode.mode << ", " << rate << " Hz, " << bins << " bins, read-out " << shown;
            }
        }
    }
}

TEST_F(Chain, AFinerThirdFftRebuildsTheRatesAlthoughTheSecondMixerKeepsItsSize) {
    start();
    const int size = mix2_size;
    bg.filter_flat = 125;
    // Twice the points with half the width in Hz gives the same number of bins: 250 / 5.86 and 125
    // / 2.93 are both 42.7. That is why mix2_size stays, while the rates that depend on the
    // transform change. No re-initialization is requested here.
    start(6000, 2048);
    ASSERT_EQ(mix2_size, size);
    EXPECT_GT(sinad(settled(1, tone(50)).left, 450), 45);
}

TEST_F(Chain, ASignalPeaksAtItsOwnPointOfTheSpectrum) {
    bg.fft3_avgnum = 4;
    start();
    for (const int bins : {0, 17, -40}) {
        settled(0.5, tone(bins * bg_hz_per_point));
        // The averaged spectrum begins at bg_first_point, which is added to get the bin of the
        // transform. Its centre is 512 for 1024 points, and a tone above the listening frequency
        // must peak above it.
        EXPECT_EQ(std::ranges::max_element(fft3_power_avg) - fft3_power_avg.begin() + bg_first_point,
                  512 + bins);
    }
}

TEST_F(Chain, NoiseLeavesTheSquelchShutAndACarrierOpensIt) {
    bg.squelch_level = 10;
    bg.fft3_avgnum = 20;
    start();
    hear(2, noisy(tone(0, 0), 1));
    // A mark that no opening could leave. If it is positive after the carrier, the squelch opened
    // in between.
    squelch_open_time = -1;
    EXPECT_EQ(std::ranges::max(settled(10, noisy(tone(0, 0), 1)).left), 0);
    EXPECT_EQ(squelch_open, 0);

    // The window's noise bandwidth is a bin and a half.
    const double carrier = std::sqrt(1000 * 1.5 / fft3_size);
    hear(2, noisy(tone(0, carrier), 1));
    EXPECT_GT(squelch_open_time, 0);
}

TEST_F(Chain, InFastPlaybackTheSquelchHoldsForItsTimeInTheSignal) {
    // Far faster than the clock, so a hold on the clock would never run out.
    bg.squelch_level = 10;
    bg.fft3_avgnum = 4;
    // SetUp() does not touch these flags, so they are put back at the end for the tests that
    // follow.
    fast_mode_flag = chain_pace.starts_at_once = true;
    chain_pace.output_keeps_time = false;
    std::vector<double> closing;
    for (const int hold : {1, 2}) {
        bg.squelch_time = hold;
        start();
        hear(2, noisy(tone(0, 10), 1));
        const auto tail = hear(4, noisy(tone(0, 0), 1)).left;
        const auto last_heard = std::find_if(tail.rbegin(), tail.rend(), [](double x) { return x != 0; });
        ASSERT_NE(last_heard, tail.rend()) << hold;
        // Counts the samples up to and including the last one that is not zero: 72000 of them
        // would be 1.5 s after the carrier went.
        closing.push_back(double(tail.rend() - last_heard) / AUDIO_RATE);
        RecordProperty("closed_after_" + std::to_string(hold), std::to_string(closing.back()));
        EXPECT_GT(closing.back(), hold) << hold;
        EXPECT_LT(closing.back(), hold + 1) << hold;
        EXPECT_EQ(squelch_open, 0) << hold;
    }
    fast_mode_flag = chain_pace.starts_at_once = false;
    chain_pace.output_keeps_time = true;
    // Filters and averages add the same delay to both runs. The difference removes it and leaves
    // the one second between the two settings.
    EXPECT_NEAR(closing[1] - closing[0], 1, 0.1);
}

TEST_F(Chain, TheAgcLevelsCarriersAndCatchesAStep) {
    bg.agc_flag = AGC_ON;
    // At this gain even the weak signal would reach 0.01 * 1e7 = 100000, well beyond 16 bits, so a
    // level in range is the AGC's work.
    start(6000, 1024, 1e7);
    for (const double strength : {0.01, 1.0, 0.01}) {
        // hear() rather than settled(), so that the first moments after the 40 dB step upwards are
        // checked for overshoot too. The level is measured after these 1.5 s.
        const auto step = hear(1.5, tone(30, strength)).left;
        EXPECT_LT(std::ranges::max(step), 31000);
        const double level = amplitude(hear(0.5, tone(30, strength)).left, 470);
        EXPECT_NEAR(level, 11520, 0.03 * 11520);
    }
}

TEST_F(Chain, TheAgcHangsBeforeItReleases) {
    const auto level_after_burst = [&](int hang) {
        bg.agc_flag = AGC_ON;
        bg.agc_hang = hang;
        start(6000, 1024, 1e7);
        hear(1, tone(0));
        hear(0.8, tone(0, 0.1));
        return amplitude(hear(0.2, tone(0, 0.1)).left, 500);
    };
    EXPECT_NEAR(level_after_burst(0), 11520, 350);
    // With the long hang the gain is still the one set for the burst, so a tone a tenth as strong
    // sounds at a tenth of 11520. Without it the gain has recovered within the 0.8 s.
    EXPECT_NEAR(level_after_burst(9), 1152, 100);
}

TEST_F(Chain, TwoTonesKeepTheirGainFromOneStepToTheNext) {
    // SSB with its defaults on two tones 200 Hz apart, from loud to weak: the envelope beats, and the
    // look-back revises the newest levels at every step of the second mixer. A gain that moved with the steps
    // would put lines beside each tone at the steps' rate and its multiples.
    rx_mode = RX_MODE_SSB;
    bg.agc_flag = AGC_ON;
    bg.agc_hang = 2;
    bg.filter_flat = 1200;
    bg.filter_curved = 0;
    bg.bfo_freq = 1500;
    for (const double strength : {1.0, 1e-3}) {
        start(3000, 512, 1e7);
        const Signal two = [=](double t) { return strength * (tone(200, 0.5)(t) + tone(400, 0.5)(t)); };
        const std::vector<double> audio = settled(2, two).left;
        const double step_hz = baseband_sampling_speed / mix2_new_points;
        for (const double hz : {1100.0, 1300.0}) {
            const double level = amplitude(audio, hz);
            ASSERT_GT(level, 4000) << strength; // levelled
            for (int k = 1; k <= 4; ++k)
                for (const int side : {-1, 1})
                    EXPECT_LT(db(amplitude(audio, hz + side * k * step_hz) / level), -70)
                        << strength << ": " << hz << " Hz " << side * k << " steps";
        }
    }
}

TEST_F(Chain, FastPlaybackSoundsTheSameHoweverLateTheOutputComes) {
    // Keyed, so that the AGC revises the levels of the samples in front of each key-down.
    const Signal keyed = [](double t) {
        return std::fmod(t, 0.1) < 0.05 ? std::polar(1.0, TURN * 300 * t) : 0.01;
    };
    bg.agc_flag = AGC_ON;
    fast_mode_flag = true;
    chain_pace.plays_settled_levels = chain_pace.starts_at_once = true; // as the playback's speed sets them
    std::vector<std::vector<double>> heard;
    for (const int interval : {1, 7}) {
        output_interval_ = interval;
        start(6000, 1024, 1e7);
        heard.push_back(hear(2, keyed).left);
    }
    fast_mode_flag = false;
    chain_pace.plays_settled_levels = chain_pace.starts_at_once = false;
    // With the longer interval the last transforms may not have reached the output, so the two
    // runs can differ in length. The check below makes sure that more than a second is compared.
    const std::size_t common = std::min(heard[0].size(), heard[1].size());
    ASSERT_GT(common, AUDIO_RATE);
    int differing = 0;
    double largest = 0;
    for (std::size_t n = 0; n < common; ++n) {
        differing += heard[0][n] != heard[1][n] ? 1 : 0;
        largest = std::max(largest, std::abs(heard[0][n] - heard[1][n]));
    }
    EXPECT_EQ(differing, 0) << "of " << common << " samples, by up to " << largest;
}

TEST_F(Chain, AmGivesItsToneWithoutHarmonicsOrDc) {
    rx_mode = RX_MODE_AM;
    bg.filter_flat = 3000;
    for (const int output_mode : {OUTPUT_PLAIN, OUTPUT_COHERENT_IQ, OUTPUT_COHERENT}) {
        genparm[GP_DEFAULT_OUTPUT_MODE] = 3 + 16 * output_mode;
        start(24000, 512);
        // Half modulation at a loudness of 10000 gives a tone of 5000. The carrier is 20 Hz off
        // and starts at a phase of 1 radian, so the coherent modes have to find both by
        // themselves.
        const auto am = [](double t) {
            return std::polar(1 + 0.5 * std::cos(TURN * 1000 * t), TURN * 20 * t + 1);
        };
        const auto audio = settled(0.5, am).left;
        EXPECT_NEAR(amplitude(audio, 1000), 5000, 250);
        EXPECT_GT(sinad(audio, 1000), 40) << output_mode;
    }
}

TEST_F(Chain, EveryFmDetectorMeasuresACarriersOffset) {
    rx_mode = RX_MODE_FM;
    bg.filter_flat = 5000;
    for (int mode = 0; mode <= 3; ++mode) {
        bg.fm_mode = mode;
        start(24000, 512);
        for (const double hz : {700.0, -3100.0}) {
            // The detector gives radians per sample, and the line at zero frequency is their mean.
            // The sign is turned because timf3 holds the conjugate.
            const double step = line_at(settled(0.1, tone(hz)).out, 0).real();
            EXPECT_NEAR(step / (-TURN * hz / baseband_sampling_speed), 1, 0.001) << mode;
        }
    }
}

TEST_F(Chain, BroadcastFmKeepsLeftApartFromRight) {
    rx_mode = RX_MODE_FM;
    bg.filter_flat = 55000;
    const auto left_only = [](double t) {
        // A phase of deviation / hz * sin(TURN * hz * t) has a frequency swing of `deviation` Hz.
        // The two sidebands of 2000 make a difference signal as large as the sum's 4000, so left
        // gets both and right gets nothing.
        const auto part = [t](double deviation, double hz, double phase) {
            return deviation / hz * std::sin(TURN * hz * t + phase);
        };
        // The integral of: pilot sin(p), sum cos(a), and difference cos(a) sin(2p).
        constexpr double SINE = -TURN / 4;
        return std::polar(1.0, part(2000, 19000, SINE) + part(4000, 1000, 0) + part(2000, 39000, SINE) +
                                   part(2000, 37000, SINE));
    };
    start(768000, 4096, 2e8);
    ASSERT_EQ(baseband_sampling_speed, 192000);
    const Heard stereo = settled(0.1, left_only);
    EXPECT_GT(db(amplitude(stereo.left, 1000) / amplitude(stereo.right, 1000)), 25);

    bg.fm_subtract = FM_SUBTRACT_MONO;
    start(768000, 4096, 2e8);
    const Heard mono = settled(0.1, left_only);
    // Silence would also make the two channels equal, so the tone must be there first.
    EXPECT_GT(amplitude(mono.left, 1000), 100);
    EXPECT_EQ(mono.left, mono.right);
}

TEST_F(Chain, TheSecondChannelCarriesWhatTheOutputModeSays) {
    rx_mode = RX_MODE_SSB;
    const auto second_over_first = [&](int mode_bits, int ch2_phase = CH2_IN_PHASE) {
        genparm[GP_DEFAULT_OUTPUT_MODE] = 3 + mode_bits;
        start();
        output_request.ch2_phase = ch2_phase;
        check_bg_parms();
        restart_output();
        const Heard heard = settled(0.5, tone(10));
        // Coherent detection removes the carrier's own 10 Hz, leaving the BFO's 500; otherwise the
        // tone sounds at 500 - 10.
        const double hz = baseb_output_mode == OUTPUT_COHERENT_IQ ? 500 : 490;
        return line_at(heard.right, hz / AUDIO_RATE) / line_at(heard.left, hz / AUDIO_RATE);
    };
    const auto expect = [](ComplexDouble ratio, ComplexDouble wanted) {
        EXPECT_LT(std::abs(ratio - wanted), 0.03) << ratio;
    };
    expect(second_over_first(0), 1);
    expect(second_over_first(0, CH2_INVERTED), -1);
    expect(second_over_first(0, CH2_QUADRATURE), {0, -1});
    expect(second_over_first(16 * OUTPUT_COHERENT_IQ), 0);
    bg.coh_factor = 3;
    expect(second_over_first(16 * OUTPUT_SIGNAL_AND_CARRIER), 1);
    bg.delay_points = 20;
    const ComplexDouble delayed = second_over_first(64);
    expect(delayed, std::polar(1.0, -TURN * 10 * 20 / baseband_sampling_speed));
}

TEST_F(Chain, TwoChannelsAdaptToLinearAndEllipticalPolarization) {
    ui.rx_rf_channels = 2;
    // Shares with a total power of 1, as in 0.8 * 0.8 + 0.6 * 0.6. A real second share is linear
    // polarization, an imaginary part makes it elliptical.
    const std::pair<double, ComplexDouble> signals[] = {{0.3, 0.954}, {0.8, {0, 0.6}}, {0.6, {-0.48, -0.64}}};
    for (const auto& [x, y] : signals) {
        pol = {};
        pol.avg = 2;
        start();
        const auto part = [&](ComplexDouble share) {
            return noisy([=](double t) { return share * tone(40)(t); }, 0.05);
        };
        hear(8, part(x), part(y));
        // timf3 holds the conjugate of the signal.
        EXPECT_LT(std::abs(current_polarization().ortho(x, Complex(std::conj(y)))), 0.02) << x << ' ' << y;
    }
}

/// The dots (0) and dashes (1) of a character, looked up in the program's own table.
MorsePattern pattern_of(char letter) {
    // The length belongs to the key, since leading dots add nothing to the bits: 1 is a dash alone
    // at length 1, and a dot and a dash at length 2.
    for (int length = 1; length <= MAX_MORSE_ELEMENTS; ++length)
        for (unsigned bits = 0; bits < 1U << length; ++bits)
            if (morse_character({length, bits}) == static_cast<std::uint8_t>(letter))
                return {length, bits};
    // Records the failure and goes on, as the fatal FAIL() cannot be used in a function that
    // returns a value.
    ADD_FAILURE() << letter;
    return {};
}

/// A machine keys the text at `wpm` words a minute, over and over, with edges of 5 ms.
struct MachineKeying {
    struct Sent {
        char letter;
        double start; ///< s, where its first element begins
    };

    MachineKeying(const std::string& text, double wpm) : dot(1.2 / wpm) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == ' ')
                continue;
            const MorsePattern pattern = pattern_of(text[i]);
            sent.push_back({text[i], period});
            // The first element sent is in the highest bit. A dash lasts three dots, and each
            // element is followed by a gap of one.
            for (int element = pattern.length - 1; element >= 0; --element) {
                const double length = (pattern.bits >> element & 1 ? 3 : 1) * dot;
                down.emplace_back(period, period + length);
                period += length + dot;
            }
            // One dot of gap is already there, so 2 more make the 3 between letters and 6 more the
            // 7 between words. The index wraps, so the last letter looks at the start of the text;
            // a text that ends in a space gets a word gap before it repeats.
            period += (text[(i + 1) % text.size()] == ' ' ? 6 : 2) * dot;
        }
    }

    double key(double t) const {
        constexpr double EDGE = 5e-3;
        t = std::fmod(t, period);
        // The constructor adds the marks in order of time, which this binary search relies on.
        const auto next = std::ranges::upper_bound(down, t, {}, &std::pair<double, double>::first);
        if (next == down.begin())
            return 0;
        const auto [on, off] = *std::prev(next);
        const double x = std::clamp(std::min(t - on, off - t) / EDGE + 0.5, 0.0, 1.0);
        return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
    }

    /// The letter whose keying begins within one and a half dots of `t`, or 0. Letters begin four dots apart
    /// at the least.
    char letter_at(double t) const {
        // floor() gives the pass that `t` falls in, for negative times too. The next pass is tried
        // as well, since a time just before the end may belong to the first letter of the repeat.
        const double offset = std::floor(t / period) * period;
        for (const Sent& letter : sent)
            for (const double start : {letter.start + offset, letter.start + offset + period})
                if (std::abs(start - t) < 1.5 * dot)
                    return letter.letter;
        return 0;
    }

    double dot; ///< s
    // The running time while the text is laid out, and afterwards the length of one pass in
    // seconds.
    double period = 0;
    std::vector<std::pair<double, double>> down;
    std::vector<Sent> sent;
};

/// The characters of the decoder's list, each at the time its first element began if that was a dash (s).
std::vector<std::pair<double, char>> characters_listed(const CwDecoder& decoder) {
    ElementList list = decoder.elements();
    cw_make_characters(list);
    std::vector<std::pair<double, char>> found;
    for (const Element& element : list)
        if (element.is_character() && element.type != ' ') {
            const double first = element.mid - (nominal_length(DASH) - 1) * list.cwbit_pts / 2;
            found.emplace_back(first / baseband_sampling_speed, static_cast<char>(element.type));
        }
    return found;
}

TEST_F(Chain, KeyedMorseIsListedAsItWasSent) {
    // The keying spectrum holds dots of one to three filter response times, so the filter is set for the
    // speed, as an operator would set it: a flat part of plus and minus a fifth of the speed in Hz.
    const std::string text = "CQ CQ DE OK7TT W1AW G3LTF PSE K 599 5NN TNX 73 ";
    genparm[GP_ENABLE_MORSE_DECODING] = 1;
    genparm[GP_BASEBAND_STORAGE_TIME] = 30; // s: the first look reads all the keying kept
    for (const double wpm : {12.0, 18.0, 24.0, 30.0})
        for (const double snr : {30.0, 15.0, 10.0}) { // dB in 100 Hz
            const MachineKeying keying(text, wpm);
            bg.filter_flat = static_cast<float>(wpm / 5);
            bg.filter_curved = 10 * bg.filter_flat;
            baseband_reinit_request = true;
            start(375, 2048);
            // The noise fills the whole sampling rate of 375 Hz and the ratio counts 100 Hz of it.
            // For 10 dB the rms is sqrt(3.75 / 10) = 0.61, which puts a power of 0.1 in 100 Hz
            // against a key-down power of 1.
            const double rms = std::sqrt(timf3_sampling_speed / 100 / std::pow(10, snr / 10));
            const auto* decoder = cw_decoder();
            ASSERT_NE(decoder, nullptr);
            const Signal heard = noisy([&](double t) { return keying.key(t); }, rms);
            double seconds = 0;
            for (; seconds < 120 && decoder->cw_decode_state != CwState::FINISHED; ++seconds)
                hear(1, heard);
            EXPECT_EQ(decoder->cw_decode_state, CwState::FINISHED) << wpm << " WPM " << snr << " dB";

            // Of the characters listed, all but the first, which the start of the data may have cut, are
            // the ones sent at their times. The chain's delay is taken from the listed characters themselves.
            const auto found = characters_listed(*decoder);
            ASSERT_GE(found.size(), 4) << wpm << " WPM " << snr << " dB";
            int best = 0;
            double delay = 0;
            // Supposes in turn that the second character listed is each letter sent, which fixes
            // the delay, and counts how many listed characters then fit. The best count wins, and
            // the earliest on a tie.
            for (const auto& [letter, start] : keying.sent) {
                int right = 0;
                for (std::size_t i = 1; i < found.size(); ++i)
                    right += keying.letter_at(found[i].first - (found[1].first - start)) == found[i].second;
                if (right > best)
                    std::tie(best, delay) = std::pair(right, found[1].first - start);
            }
            std::string sent_text, found_text; // over the stretch listed, '_' where nothing was listed
            // A dot of margin at both ends keeps the first and last letters compared from being
            // lost to small errors in time.
            const double first = found[1].first - delay - keying.dot,
                         last = found.back().first - delay + keying.dot;
            for (double period = std::floor(first / keying.period) * keying.period; period < last;
                 period += keying.period)
                for (const auto& [letter, start] : keying.sent)
                    if (period + start > first && period + start < last) {
                        const auto listed = std::ranges::find_if(found, [&](const auto& one) {
                            return std::abs(one.first - delay - period - start) < 1.5 * keying.dot;
                        });
                        sent_text += letter;
                        found_text += listed == found.end() ? '_' : listed->second;
                    }
            std::printf("%2.0f WPM %2.0f dB: a dot of %.2f points taken as %.2f; after %.0f s, %d of %zu "
                        "characters right\n  sent  %s\n  found %s\n",
                        wpm, snr, keying.dot * baseband_sampling_speed, decoder->cwbit_pts(), seconds, best,
                        found.size() - 1, sent_text.c_str(), found_text.c_str());
            // Each character listed must be right, apart from the first. A letter that was sent
            // but not listed shows as '_' in the printout and is not counted here.
            EXPECT_EQ(best, std::ssize(found) - 1) << wpm << " WPM " << snr << " dB";
        }
}

} // namespace
} // namespace nivora
