/*
 * Checks the way received sound takes to the sound card and the network, from the building blocks
 * up: filter and limiter, the stage that turns points into frames, the output that plays a
 * baseband ring into daout, the regulator of its delay, and the rules for starting, pacing and
 * choosing modes. Ring positions run on without wrapping and become an index only on access, so
 * several cases start some turns into a ring. Many settings, such as rx_mode, bg, chain_pace and
 * mix2_size, are globals shared between tests, so the order in which a test sets them and puts
 * them back matters.
 */
#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/platform/clock.h"
#include "core/threads/kill.h"
#include "narrowband/baseband/filter.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/chain_start.h"
#include "narrowband/fft3/shown_spectrum.h"
#include "narrowband/narrowband_thread.h"
#include "narrowband/output/audio_stage.h"
#include "narrowband/output/da_output.h"
#include "narrowband/output/delay_regulator.h"
#include "narrowband/output/output.h"
#include "narrowband/output/output_modes.h"
#include "narrowband/output/playing.h"
#include "signal_checks.h"
#include "streams/daout.h"
#include "streams/network_state.h"
#include "streams/sound/snd.h"
#include "streams/timf1.h"
#include "support/wait_until.h"
#include "wideband/listening.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace nivora {
namespace {

// Measures the gain by running a complex tone of unit magnitude through the filter and taking the
// magnitude of the last output alone. The 5000 samples let the start-up transient die away first,
// which takes longest at the lowest cutoff. Frequencies are in turns per sample, and the filter
// comes by value, so each measurement starts from the state it was passed in.
template <int Order>
double gain_at(Butterworth<Order> filter, double frequency) {
    std::complex<double> output;
    for (int n = 0; n < 5000; ++n)
        output = filter(std::polar(1.0, TURN * frequency * n));
    return std::abs(output);
}

TEST(Butterworth, HasTheTextbookResponseAtEveryCutoff) {
    for (const double cutoff : {0.011, 0.03, 0.1, 0.25}) {
        for (const double frequency : {0.0, cutoff, 1.5 * cutoff}) {
            // Both frequencies pass through the tangent of half their angle, the warping of the
            // bilinear transform. With cutoff 0.25 and frequency 0.375 the ratio is 2.414 rather
            // than 1.5, and the fifth-order gain is 1 / hypot(1, 82), about 38 dB down. At the
            // cutoff the ratio is 1, so either order gives 1 / sqrt(2).
            const double ratio = std::tan(TURN / 2 * frequency) / std::tan(TURN / 2 * cutoff);
            EXPECT_NEAR(db(gain_at(Butterworth<5>(cutoff), frequency)),
                        -db(std::hypot(1, std::pow(ratio, 5))), 0.01);
            EXPECT_NEAR(db(gain_at(Butterworth<3>(cutoff), frequency)),
                        -db(std::hypot(1, std::pow(ratio, 3))), 0.01);
        }
    }
}

TEST(Limiter, ShapesTheMagnitudeAndKeepsThePhase) {
    // With exponent 0 the magnitude passes unchanged up to the ceiling of 32000, but 0.4 comes out
    // as zero. Another exponent bends the whole curve: 16000 is half the ceiling, and 32000 *
    // (e^1.5 - 1) / (e^3 - 1) is 5837.6. The ceiling itself stays where it was.
    const struct {
        double exponent, in, out;
    } cases[] = {{0, 0.4, 0}, {0, 100, 100}, {0, 1e6, 32000}, {3, 16000, 5837.6}, {3, 1e6, 32000}};
    for (const auto& [exponent, in, out] : cases) {
        // A phase of one radian gives both parts a value, and the comparison below is between
        // complex numbers, so an error in the phase fails as surely as one in the magnitude.
        AudioPoint point{std::polar(in, 1.0)};
        Limiter(32000, exponent).apply(point);
        EXPECT_LT(std::abs(point[0] - std::polar(out, 1.0)), 0.1) << exponent << ' ' << in;
    }
}

TEST(AudioStage, EightBitSamplesAreUnsignedAndClip) {
    AudioStage stage({{.rate = 8000, .channels = 2, .sample_bytes = 1}, 1, AudioRouting::STEREO});
    std::array<std::uint8_t, 2> frame{};
    // Silence in unsigned samples is the middle of the range, 128, and not 0.
    stage.make_frames({}, frame);
    EXPECT_EQ(frame, (std::array<std::uint8_t, 2>{128, 128}));
    // The real part drives the first channel and the imaginary part the second. Clipping is
    // symmetric about 128, at 126 steps either way, hence 254 and 2, and the peak is counted in
    // those same steps.
    for (int n = 0; n < 10; ++n)
        stage.make_frames({std::complex(1e9, -1e9)}, frame);
    EXPECT_EQ(frame, (std::array<std::uint8_t, 2>{254, 2}));
    EXPECT_EQ(stage.take_peak(), 126);
}

TEST(AudioStage, ABlockGivesTheFramesOfItsPointsOneByOne) {
    // The generator keeps its default seed, so a failure comes back with the same points on the
    // next run.
    std::mt19937 random;
    std::normal_distribution<double> amplitude(0, 20000);
    std::vector<AudioPoint> points(300);
    for (AudioPoint& point : points)
        point = {std::complex(amplitude(random), amplitude(random)), std::complex(amplitude(random), 0.0)};
    const Limiter limiter(32000, 2);
    for (const AudioRouting routing : {AudioRouting::SAME, AudioRouting::INVERTED, AudioRouting::QUADRATURE,
                                       AudioRouting::STEREO, AudioRouting::TWO_SIGNALS}) {
        for (const int sample_bytes : {1, 2}) {
            const AudioLayout layout{
                {.rate = 48000, .channels = 2, .sample_bytes = sample_bytes}, 4, routing};
            // Each call builds its own stage, so both ways start with the same filter history and
            // oscillator phase and differ only in how the points are handed over.
            const auto frames = [&](bool in_blocks) {
                AudioStage stage(layout);
                stage.set_lowpass(1500);
                stage.set_bfo(700);
                std::vector<std::uint8_t> bytes(points.size() * layout.point_bytes());
                const auto out = std::span(bytes);
                // The block lengths run 1, 3, 9, 27, 81, 112 and a last one of 67, cut down to
                // what is left of the 300. Since 131 is prime and does not divide the length, the
                // remainder never becomes 0, which would leave the loop standing still. The step
                // adds the old length to n before working out the next one.
                for (std::size_t n = 0, block = 1; n < points.size(); n += block, block = block * 3 % 131) {
                    block = std::min(block, points.size() - n);
                    auto part = std::span(points).subspan(n, block);
                    auto part_out = out.subspan(n * layout.point_bytes(), block * layout.point_bytes());
                    if (in_blocks) {
                        stage.make_block_frames(part, &limiter, false, part_out);
                        continue;
                    }
                    for (std::size_t k = 0; k < block; ++k) {
                        // The low-pass and the limiter work in place, so they get a copy: the same
                        // points serve every other run and must stay as they are. The order,
                        // low-pass before limiter before frames, is the one the block call has to
                        // match.
                        AudioPoint point = part[k];
                        stage.lowpass(point);
                        limiter.apply(point);
                        stage.make_frames(point, part_out.subspan(k * layout.point_bytes()));
                    }
                }
                // The peak goes along with the bytes, so the two ways must also agree on what they
                // report of the level.
                return std::pair(bytes, stage.take_peak());
            };
            EXPECT_EQ(frames(true), frames(false)) << int(routing) << ' ' << sample_bytes;
        }
    }
}

TEST(AudioStage, TheFramesOfABlockAreThoseOfThePlainTwinToTheBit) {
    std::mt19937 random;
    std::normal_distribution<double> amplitude(0, 20000);
    std::vector<AudioPoint> points(700);
    for (AudioPoint& point : points)
        point = {std::complex(amplitude(random), amplitude(random)),
                 std::complex(amplitude(random), amplitude(random))};
    // Edges: silence, overload both ways, and values that are not numbers.
    const double inf = INFINITY, nan = NAN;
    // The six special points lie in six different blocks of the lengths used below. What is
    // compared in the end is bytes, so even a point that began as NaN, which is unequal to itself,
    // can be checked for equality.
    for (const auto& [at, value] : {std::pair{0, std::complex(0.0, 0.0)},
                                    {101, {1e12, -1e12}},
                                    {202, {nan, 1.0}},
                                    {303, {inf, -inf}},
                                    {404, {-0.0, 0.3}},
                                    {505, {nan, nan}}})
        points[at] = {value, value};
    const Limiter limiter(32000, 0), expander(32000, 2);
    // The loops go through all 180 combinations of routing, sample size, channels, frames per
    // point and shaper. A null shaper stands for no limiter at all; the cast gives the three list
    // entries one common type, without which the loop would not compile.
    for (const AudioRouting routing : {AudioRouting::SAME, AudioRouting::INVERTED, AudioRouting::QUADRATURE,
                                       AudioRouting::STEREO, AudioRouting::TWO_SIGNALS})
        for (const int sample_bytes : {1, 2})
            for (const int channels : {1, 2})
                for (const int frames_per_point : {1, 2, 4})
                    for (const Limiter* shaper :
                         {static_cast<const Limiter*>(nullptr), &limiter, &expander}) {
                        const AudioLayout layout{
                            {.rate = 48000, .channels = channels, .sample_bytes = sample_bytes},
                            frames_per_point,
                            routing};
                        const auto frames = [&](bool plain) {
                            AudioStage stage(layout);
                            stage.set_lowpass(1500);
                            stage.set_bfo(700);
                            std::vector<std::uint8_t> bytes(points.size() * layout.point_bytes());
                            // The lengths run 1, 5, 25, 125, 123, 113, 63, 64, 69, 94 and a last
                            // 18, so the block path meets odd lengths and odd starting points as
                            // well as long runs. As 251 is prime, no length becomes 0.
                            for (std::size_t n = 0, block = 1; n < points.size();
                                 n += block, block = block * 5 % 251) {
                                block = std::min(block, points.size() - n);
                                const auto part = std::span(points).subspan(n, block);
                                const auto out = std::span(bytes).subspan(n * layout.point_bytes());
                                if (plain)
                                    stage.make_plain_frames(part, shaper, false, out);
                                else
                                    stage.make_block_frames(part, shaper, false, out);
                            }
                            return std::pair(bytes, stage.take_peak());
                        };
                        EXPECT_EQ(frames(false), frames(true))
                            << int(routing) << ' ' << sample_bytes << ' ' << channels << ' '
                            << frames_per_point << ' ' << (shaper == &expander);
                    }
}

/// An RX output over rings of its own: a baseband of 256 samples whose every pair holds a steady level, and
/// a daout of `daout_bytes`. No beat oscillator, AGC, limiter or low-pass, and a frame for each sample.
struct OutputOnItsRings {
    static constexpr int RING = 256;
    static constexpr int RATE = 8000;

    // Besides filling the ring, this sets the global receiver settings that the output works from.
    // A test that wants another value has to assign it after the fixture is built, or it is
    // overwritten here.
    OutputOnItsRings(int pairs, int daout_bytes)
        : pairs(pairs), out(std::size_t(RING) * pairs), frames(daout_bytes) {
        for (int n = 0; n < RING; ++n)
            for (int pair = 0; pair < pairs; ++pair)
                out[std::size_t(n) * pairs + pair] = {1000.0F * (pair + 1), 0};
        ring.baseb_out = out;
        ring.shape(RING);
        ring.reader(BASEB_OUTPUT).set_role(ReaderRole::HOLDS);
        daout.attach(frames, daout_bytes);
        daout.reader(DAOUT_DEVICE).set_role(ReaderRole::HOLDS);
        rx_mode = RX_MODE_AM;
        bg.agc_flag = AGC_OFF;
        bg.squelch_level = 0;
        da_limiter_mode = LIMIT_CLIP_ONLY;
        da_lowpass_hz = RATE;
        da_output_gain = 1;
    }
    // Only the mode and the gain are put back; the other settings keep the values given by the
    // constructor.
    ~OutputOnItsRings() {
        rx_mode = RX_MODE_SSB;
        da_output_gain = 0;
    }

    // Places the output at `played` in the baseband and the device at the end of what is written,
    // so daout counts as empty whatever its position was. A test that wants daout to start
    // elsewhere rewinds it before this call. The output goes on using both rings, so the fixture
    // has to outlive it.
    DaOutput make(std::int64_t played) {
        ring.reader(BASEB_OUTPUT).move_to(played);
        daout.reader(DAOUT_DEVICE).move_to(daout.written());
        return DaOutput({RATE, pairs, 2}, {.baseband_sampling_speed = RATE, .baseb_out_pairs = pairs},
                        ring.reader(BASEB_OUTPUT), daout);
    }

    /// The samples written to daout since the device's place, which moves past them.
    std::vector<std::int16_t> take() {
        std::vector<std::int16_t> samples;
        for (; daout.reader(DAOUT_DEVICE).waiting() > 0; daout.reader(DAOUT_DEVICE).advance(2)) {
            std::int16_t sample;
            // The frames are plain bytes, so the sample is copied out rather than read through a
            // cast pointer. Positions and ring sizes are even here, so no sample is split across
            // the end.
            std::memcpy(&sample, &frames[daout.index(daout.reader(DAOUT_DEVICE).position())], 2);
            samples.push_back(sample);
        }
        return samples;
    }

    int pairs;
    // The two buffers are declared before the rings attached to them, so they are built first and
    // destroyed last.
    std::vector<std::complex<float>> out;
    std::vector<std::uint8_t> frames;
    BasebandRing ring;
    DaoutRing daout;
};

TEST(RxOutput, PlaysItsOwnRingUpToTheNewestSamplesItCanInterpolate) {
    // This is the place in the global baseband ring; the check at the end shows that an output
    // given its own reader leaves it alone.
    const std::int64_t global_place = baseband.reader(BASEB_OUTPUT).position();
    const struct {
        int pairs;
        std::int64_t written, played; ///< across the end of the baseband ring in the second case
    } cases[] = {{1, 100, 0}, {2, 3 * 256 + 40, 3 * 256 - 60}};
    for (const auto [pairs, written, played] : cases) {
        OutputOnItsRings rings(pairs, 4096);
        rings.ring.publish(written);
        DaOutput output = rings.make(played);
        output.make_da_output();
        // A point takes the sample after the newest it interpolates from.
        const std::int64_t points = written - played - 2;
        EXPECT_EQ(rings.ring.reader(BASEB_OUTPUT).position(), played + points) << pairs;
        const std::vector<std::int16_t> samples = rings.take();
        ASSERT_EQ(samples.size(), std::size_t(points * pairs));
        for (int pair = 0; pair < pairs; ++pair)
            EXPECT_NEAR(samples[samples.size() - pairs + pair], 1000 * (pair + 1), 2) << pairs << ' ' << pair;

        output.make_da_output();
        EXPECT_TRUE(rings.take().empty()) << "nothing new, nothing played";
        // The two samples held back before are now played and two new ones take their place, so
        // ten published samples give exactly ten points.
        rings.ring.publish(10);
        output.make_da_output();
        EXPECT_EQ(rings.take().size(), std::size_t(10 * pairs)) << "and it goes on where it stopped";
    }
    EXPECT_EQ(baseband.reader(BASEB_OUTPUT).position(), global_place) << "the run's ring is not the stage's";
}

TEST(RxOutput, KeepsDaoutAtMostHalfFullAndGoesRoundItsEnd) {
    OutputOnItsRings rings(1, 64);
    rings.ring.publish(200);
    rings.daout.rewind(50); // 14 bytes before the end of daout
    DaOutput output = rings.make(0);
    output.make_da_output();
    // Filling stops once more than half of the 64 bytes wait: 16 points make 32 bytes, which is
    // not yet more, and the 17th makes 34. From byte 50, seven samples fit before the end and ten
    // go to the start. Each point uses up one baseband sample, hence position 17.
    EXPECT_EQ(rings.daout.reader(DAOUT_DEVICE).waiting(), 34) << "half of daout, and one point more";
    EXPECT_EQ(rings.ring.reader(BASEB_OUTPUT).position(), 17);
    // The device takes 20 bytes and leaves 14, so ten more points bring daout back to 34. Seven of
    // the 17 samples read next are from the first call, and the last eight checked are all from
    // the second.
    rings.daout.reader(DAOUT_DEVICE).advance(20);
    output.make_da_output();
    EXPECT_EQ(rings.daout.reader(DAOUT_DEVICE).waiting(), 34);
    const std::vector<std::int16_t> samples = rings.take();
    ASSERT_EQ(samples.size(), 17);
    for (const std::int16_t sample : std::span(samples).last(8))
        EXPECT_NEAR(sample, 1000, 2);
}

TEST(RxOutput, AheadOfTheClockEachSampleCarriesTheSquelchsVerdict) {
    // The clock says that the squelch closed long ago. Live it does, and the output is silent; in a fast
    // playback, and in its tail after F3 is released, the output runs ahead of the clock and plays as the
    // samples' own verdicts say: open, but for the stretch marked shut.
    squelch_usable = true;
    squelch_open_time = nvr_current_time() - 1000;
    for (const bool keeps_time : {true, false}) {
        OutputOnItsRings rings(1, 4096);
        // This comes after the fixture, whose constructor sets the level to 0.
        bg.squelch_level = 1;
        std::vector<std::uint8_t> shut(OutputOnItsRings::RING, 0);
        std::fill(shut.begin() + 40, shut.begin() + 60, 1);
        rings.ring.baseb_squelch_shut = shut;
        chain_pace.output_keeps_time = keeps_time;
        rings.ring.publish(100);
        DaOutput output = rings.make(0);
        output.make_da_output();
        const std::vector<std::int16_t> samples = rings.take();
        // A closed squelch writes zeros rather than nothing: the count is 98 in both passes, the
        // usual two short of the 100 published, so silence does not change the timing.
        ASSERT_EQ(samples.size(), 98) << keeps_time;
        EXPECT_NEAR(samples[20], keeps_time ? 0 : 1000, 2) << keeps_time;
        EXPECT_EQ(samples[70], 0) << keeps_time; // the shut samples, the resampler's look-ahead later
        EXPECT_NEAR(samples[90], keeps_time ? 0 : 1000, 2) << keeps_time;
    }
    // The loop leaves the pace set for fast playback, so the globals are put back here for the
    // tests that follow.
    chain_pace.output_keeps_time = true;
    squelch_usable = false;
    bg.squelch_level = 0;
}

TEST(DelayRegulator, FollowsAClockThatIsAHundredPpmOff) {
    for (const double clock_error : {100e-6, -100e-6}) {
        DelayRegulator regulator(0);
        std::mt19937 random;
        std::uniform_real_distribution<double> jitter(-50e-6, 50e-6);
        double delay = 0.2;
        double ratio = 1;
        for (int second = 1; second <= 600; ++second) {
            // The loop is closed by hand: the delay grows each second by what the corrected rate
            // is still wrong, and the regulator's factor is multiplied into the ratio. Left alone,
            // 100 ppm would add 0.06 s over the 600 seconds, six times the error allowed below.
            // The jitter goes only into the measurement, never into the delay itself.
            const double rate_error = ratio * (1 + clock_error) - 1;
            delay += rate_error;
            ratio *= regulator.add(delay + jitter(random), second);
            ASSERT_LT(std::abs(regulator.error(delay)), 0.01) << second;
            // The first 300 seconds are for settling; after that the remaining rate error must
            // stay under 2 ppm, a fiftieth of the clock's.
            ASSERT_TRUE(second < 300 || std::abs(rate_error) < 2e-6) << second << ' ' << rate_error;
        }
        // The output counts as lost about half a second from the target: 0.49 above is still held,
        // 0.51 below is not.
        EXPECT_FALSE(regulator.lost(delay + 0.49));
        EXPECT_TRUE(regulator.lost(delay - 0.51));
    }
}

TEST(DelayRegulator, KeepsItsTargetWhenTheChainRestarts) {
    DelayRegulator regulator(0);
    // Feeds one whole group of 15 delays, a second apart, and returns the factor of the last.
    // Consecutive groups start 15 seconds apart, so the times run on without a break.
    const auto group = [&](double delay, double start) {
        double factor = 1;
        for (int n = 1; n <= 15; ++n)
            factor = regulator.add(delay, start + n);
        return factor;
    };
    group(0.2, 0);
    group(0.2, 15);
    // The first group set the target at 0.2. This one lies 0.1 above the group before, weighted
    // 0.5, and 0.1 above the target, weighted 0.2; the sum of 0.07 is spread over 15 seconds,
    // which gives a factor of about 0.99533.
    EXPECT_NEAR(group(0.3, 30), 1 + (0.5 * -0.1 + 0.2 * -0.1) / 15, 1e-12);
    // Resuming keeps the target but forgets the last group, so the next group has nothing to be
    // compared with and returns exactly 1. The one after shows no drift and a distance of 0.05,
    // which gives 1 - 0.01 / 15.
    regulator.resume(100);
    EXPECT_NEAR(regulator.error(0.3), 0.1, 1e-12);
    EXPECT_EQ(group(0.25, 100), 1) << "the delays from before the restart are no drift";
    EXPECT_NEAR(group(0.25, 115), 1 + 0.2 * -0.05 / 15, 1e-12) << "but the distance from the target counts";

    EXPECT_EQ(regulator.count_sync_error(), 1);
    // Starting over drops the target too, unlike resuming. Until a new group is complete the error
    // reads 0 whatever the delay is.
    regulator.start_over(200);
    EXPECT_EQ(regulator.error(0.3), 0) << "no target after starting over";
    EXPECT_EQ(group(0.4, 200), 1);
    EXPECT_NEAR(regulator.error(0.3), -0.1, 1e-12) << "the first group after it is the new target";
    EXPECT_EQ(regulator.count_sync_error(), 2) << "the run's losses are still counted";
}

TEST(RawBasebandStream, WaitsForRoomRatherThanLosingSamples) {
    constexpr int RING = 64;
    std::vector<std::complex<float>> main(RING), other(RING);
    for (int n = 0; n < RING; ++n) {
        // The level is 20 times the index because the integers that arrive are a twentieth of it;
        // the first value of a sample then tells which one it is.
        main[n] = {20.0F * n, -20.0F * n};
        other[n] = {20.0F * n + 40, 0};
    }
    BasebandRing ring;
    ring.baseb_raw = main;
    ring.baseb_raw2 = other;
    ring.shape(RING);
    // This reader does not hold the writer back: further down 158 samples are published into a
    // ring of 64 while it stands still.
    ring.reader(BASEB_NETWORK).set_role(ReaderRole::PEEKS);
    NetSendRing network;
    RawBasebandStream stream(ring.reader(BASEB_NETWORK), network);
    mix2_size = 0; // whatever the chain's tests left
    const auto sent_up_to = [&] { return ring.reader(BASEB_NETWORK).position(); };
    for (const int channels : {1, 2}) {
        ui.rx_rf_channels = channels;
        const int values_per_sample = 2 * channels;
        const int sample_bytes = 4 * values_per_sample;
        // The room is ten samples and 16 bytes, 96 bytes for one channel and 176 for two, so that
        // the limit counts whole samples alike in both passes.
        network.configure(16 + 10 * sample_bytes, sample_bytes);
        ring.rewind();
        ring.publish(3 * RING + 5);
        // The reader stands at 172 and the writer at 197, so 25 samples wait. They go in sends of
        // ten, ten and five, each after the network ring has been emptied.
        ring.reader(BASEB_NETWORK).move_to(3 * RING - 20); // across the end of the ring

        std::vector<int> sent; // the first value of each sample, which is the sample's index
        const auto take_all = [&] {
            std::vector<std::int32_t> values(values_per_sample);
            const std::span bytes(reinterpret_cast<std::uint8_t*>(values.data()), 4 * values.size());
            while (network.pop(bytes))
                sent.push_back(values[0]);
        };
        stream.send();
        EXPECT_EQ(sent_up_to(), 3 * RING - 10) << "the ten that fit, and 16 bytes to spare";
        stream.send();
        EXPECT_EQ(sent_up_to(), 3 * RING - 10) << "a full ring takes nothing";
        take_all();
        stream.send();
        take_all();
        stream.send();
        EXPECT_EQ(sent_up_to(), 3 * RING + 5) << "all that was there";
        take_all();
        std::vector<int> expected;
        // The expected indices are 44 to 63 and then 0 to 4; the mask takes the count round the
        // end.
        for (int n = RING - 20; n != 5; n = (n + 1) & (RING - 1))
            expected.push_back(n);
        EXPECT_EQ(sent, expected) << channels << " channels";
        EXPECT_EQ(network.take_gap(), 0);

        // While the ring stays full the writer comes round it twice and 30 more: the stream goes on from the
        // oldest sample still there, four transforms of the second mixer clear of the writer, after a gap.
        ring.publish(20);
        stream.send(); // ten, and full
        mix2_size = 2;
        ring.publish(2 * RING + 30);
        stream.send();
        // The writer is now at 375. The ring reaches back 64 samples to 311, and four times
        // mix2_size, 8, is kept clear of the writer, which gives 319. The stream moves there at
        // once, although the network ring is full and takes no samples.
        const std::int64_t oldest_held = 5 * RING + 55 - RING + 8;
        EXPECT_EQ(oldest_held % RING, 63);
        EXPECT_EQ(sent_up_to(), oldest_held);
        EXPECT_EQ(network.take_gap(), 0) << "not before the ten waiting";
        sent.clear();
        take_all();
        // The gap runs from 207, where the stream stood, to 319: 112 samples, or 896 bytes for one
        // channel. It is reported only once the ten samples sent before it have been taken, so the
        // receiving side places it correctly.
        EXPECT_EQ(network.take_gap(), (oldest_held - (3 * RING + 15)) * sample_bytes);
        stream.send();
        take_all();
        ASSERT_EQ(sent.size(), 20);
        // Ten samples from before the gap, ending at index 14, are followed directly by ten from
        // after it.
        EXPECT_EQ(sent[9], 14);
        EXPECT_EQ(sent[10], 63) << "the oldest held";
        // The next pass begins without any clearance again.
        mix2_size = 0;
    }
    ui.rx_rf_channels = 1;
}

TEST(OutputStart, AChainThatCannotShedItsExcessDelayEndsTheRunWithTheCure) {
    // A tenth of a second waits in timf1 beyond what the chain needs, and the baseband has nothing to drop.
    ui.rx_ad_speed = 48000;
    snd[RXAD].framesize = 4;
    Bytes ring(1 << 16);
    timf1.attach(ring, static_cast<int>(ring.size()));
    timf1_rewind();
    // 4800 frames of 4 bytes at 48000 frames a second are the tenth of a second.
    timf1.publish(4 * 4800);
    mix1_freq[0] = -1;
    baseband_sampling_speed = 8000;
    chain_min_delay = 0;
    baseband_state = BASEBAND_REFILLING;
    mode_result = RESULT_NONE;
    run_fault_code = 0;
    OutputStart start;
    // One call need not bring the decision, so the start is advanced until the run has a result; a
    // start that never gives up makes the wait itself fail.
    EXPECT_TRUE(wait_until([&] {
        start.advance();
        return mode_result != RESULT_NONE;
    }));
    EXPECT_EQ(mode_result, RESULT_OPEN_FAILED);
    EXPECT_EQ(run_fault_code, 1058);
    EXPECT_FALSE(kill_all_flag);

    // A run that is ending already keeps its own reason.
    run_fault_code = 0;
    // With a result already set, the call must change neither the result nor the fault code: the
    // first reason to end stays.
    mode_result = RESULT_MAIN_MENU;
    end_run_for(1058);
    EXPECT_EQ(run_fault_code, 0);
    EXPECT_EQ(mode_result, RESULT_MAIN_MENU);
    mode_result = RESULT_NONE;
    // The global timf1 outlives the bytes local to this test that it was attached to, so it is
    // shaped anew and rewound before they go.
    timf1.shape(1);
    timf1_rewind();
}

TEST(OutputModes, TheModeAndTheCardDecideWhatIsGiven) {
    // Fields that a row leaves out have their defaults in both the request and the expected
    // result. As the whole settings are compared, a row also checks that nothing it does not
    // mention has changed.
    const struct {
        const char* why;
        RxMode mode;
        int card_channels;
        OutputSettings request, given;
    } cases[] = {
        {"two signals take two channels",
         RX_MODE_CW,
         2,
         {.output_mode = 1},
         {.da_channels = 2, .output_mode = 1}},
        {"a mono card has one coherent mode", RX_MODE_CW, 1, {.output_mode = 2}, {.output_mode = 3}},
        {"and no second signal", RX_MODE_CW, 1, {.delay_channel = true, .xy_output = true}, {}},
        {"buttons come round",
         RX_MODE_FM,
         2,
         {.da_bytes = 3, .da_channels = 3, .output_mode = 4, .fm_mode = 4},
         {.da_bytes = 1}},
        {"no delay without a BFO", RX_MODE_AM, 2, {.delay_channel = true}, {}},
        {"X+Y has an AGC each",
         RX_MODE_CW,
         2,
         {.xy_output = true, .agc_flag = 1},
         {.da_channels = 2, .xy_output = true, .agc_flag = 2}},
        {"so has coherent AM",
         RX_MODE_AM,
         2,
         {.output_mode = 3, .agc_flag = 2},
         {.output_mode = 3, .agc_flag = 2}},
        {"but nothing else", RX_MODE_SSB, 2, {.agc_flag = 2}, {}},
        {"quadrature is for SSB", RX_MODE_CW, 2, {.da_channels = 2, .ch2_phase = 2}, {.da_channels = 2}},
        {"X needs the network", RX_MODE_FM, 2, {.fm_subtract = 1}, {.fm_subtract = 2}},
    };
    // Values left by other tests would otherwise steer the modes that are given.
    genparm = {};
    for (const auto& [why, mode, card_channels, request, given] : cases) {
        rx_mode = mode;
        // The whole structure is assigned, so nothing carries over from the row before. The card
        // allows one or two bytes, which is why a request for three comes round to one.
        ui = {.rx_rf_channels = 2,
              .rx_max_da_channels = card_channels,
              .rx_max_da_bytes = 2,
              .rx_min_da_channels = 1,
              .rx_min_da_bytes = 1};
        EXPECT_TRUE(resolve_output(request, {.agc_flag = AGC_ON}) == given) << why;
    }
}

TEST(PlayableBaseband, FastPlaybackNeverPlaysPastWhatIsWrittenOrSettled) {
    std::vector<float> levels(1024);
    BasebandRing ring;
    ring.baseb_agc_level = levels;
    ring.shape(1024);
    ring.reader(BASEB_OUTPUT).set_role(ReaderRole::HOLDS);
    const BasebandRing::Reader output = ring.reader(BASEB_OUTPUT);
    chain_pace.plays_settled_levels = true;
    struct Case {
        int written, settled, played, end; ///< positions in the ring, and the index where playing stops
        int needed; ///< samples to be written beyond the output's place before more than 10 are playable
    };
    for (const auto [written, settled, played, end, needed] : {
             // Playing ends at the settled position, but never beyond what is written nor before
             // what is played. The need is what lies between that end and the writer, plus 11 to
             // have more than 10: 100 + 11 in the first case, 50 + 11 in the second, where the
             // played position counts instead of the settled one. In the third, position 1030 is
             // index 6 and 14 + 11 makes 25.
             Case{500, 400, 300, 400, 111}, // the levels are final up to the settled position
             Case{500, 400, 450, 450,
                  61}, // a restart left the settled position behind what was played: nothing more
             Case{1044, 1030, 900, 6, 25}, // across the end of the ring
             Case{500, 520, 300, 500, 11}, // settled just before the samples up to there are published
             Case{20, -24, 10, 10, 21},    // nothing settled yet
         }) {
        ring.rewind();
        ring.publish(written);
        output.move_to(played);
        baseb_settled_index = settled;
        EXPECT_EQ(playable_baseband_end(output), end) << written << " " << settled << " " << played;
        EXPECT_EQ(baseband_needed(output, 10), needed) << written << " " << settled << " " << played;
    }
    // Still in the last case, with 20 written and 10 played: without settled levels the end is
    // simply the writer, and 11 samples beyond the output's place are enough.
    chain_pace.plays_settled_levels = false;
    EXPECT_EQ(playable_baseband_end(output), 20);
    EXPECT_EQ(baseband_needed(output, 10), 11);
}

} // namespace
} // namespace nivora
