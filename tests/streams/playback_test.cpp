/*
 * Records, plays back and converts files through the real recorder and playback threads, and
 * compares the samples byte for byte. The usual path is write_raw, open_raw and play: a file is
 * made, its header read, and the file thread run until it ends by itself, after which the ring
 * holds what was played. Most state is global, such as the recording being played, the flags and
 * timf1, so the order in which a test sets it matters. Playback has to begin before an InputRing
 * is built, because the ring takes over the format and the kind of input then in use. Other tests
 * kill a recorder, limit the file size or act as the first FFT themselves.
 */
#include "core/params/fg.h"
#include "core/params/run_state.h"
#include "core/screen/notices.h"
#include "core/threads/slots.h"
#include "streams/correction_framing.h"
#include "streams/input_ring.h"
#include "streams/recording/audio_recorder.h"
#include "streams/recording/raw_conversion.h"
#include "streams/recording/raw_format.h"
#include "streams/recording/raw_recorder.h"
#include "streams/recording/wav_reader.h"
#include "streams/recording/wav_writer.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <random>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nivora {
namespace {

// A frame is 2 bytes, so a block of 256 frames is 512 bytes and lasts 32 ms.
constexpr InputFormat MONO{0, 1, 1, 8000};
// Counts calls of the message hook, which a recorder's own thread may make.
Shared<int> notices;

struct Playback : testing::Test {
    Playback() {
        thread_entry[THREAD_RXFI].connect(file_input_thread);
        thread_entry[THREAD_WRAW].connect(raw_record_thread);
        wg_message.connect([](std::string_view, int) { ++notices; });
    }

    // Samples that count 1, 2, 3 and so on, so that a lost, repeated or displaced one shows. The
    // count wraps to 0 after 65535.
    static Bytes counter(int words) {
        Bytes bytes(2 * words);
        std::ranges::generate(as_samples<std::uint16_t>(bytes),
                              [n = 0]() mutable { return std::uint16_t(++n); });
        return bytes;
    }

    static void write_raw(const RecordingHeader& header, const Bytes& samples) {
        // Closed when the function returns, so a reader opened afterwards finds all of it.
        File file = File::overwrite("in.raw");
        file.write(raw_header_bytes(header));
        file.write(samples);
    }

    static OpenRecording open_raw() {
        File file = File::open("in.raw");
        // Reading the header leaves the file at its first sample, where playback starts. A header
        // that cannot be read makes std::get throw.
        auto header = std::get<RecordingHeader>(read_raw_header(file));
        return {"in.raw", std::move(file), header};
    }

    static Bytes play(int block_frames, bool fast = true) { return play(open_raw(), block_frames, fast); }

    static Bytes play(OpenRecording recording, int block_frames, bool fast = true) {
        // Must come before the ring, whose constructor asks for the format in use and whether the
        // input is a file.
        begin_playback(std::move(recording));
        const InputRing ring(InputFormat::in_use(), block_frames);
        fast_mode_flag = fast;
        nvr_start_thread(THREAD_RXFI);
        // The thread ends with the file, unless playback_repeat is set; then this would wait for
        // ever. What was played must fit in the ring, as contents() reads from its start.
        nvr_join_thread(THREAD_RXFI);
        return ring.contents();
    }

    // Copies the samples in one block at a time, as a sound device would deliver them. Their size
    // must be a multiple of the block size, or first() would reach past the end.
    static void feed(ByteView samples) {
        for (; !samples.empty(); samples = samples.subspan(rxin_block().size())) {
            std::ranges::copy(samples.first(rxin_block().size()), rxin_block().begin());
            rx_input_block_done();
        }
    }

    TempFolder folder;
};

TEST_F(Playback, WhatIsRecordedComesBackWhateverTheBlockSize) {
    const Bytes samples = counter(16384);
    for (const InputFormat format :
         {MONO, {IQ_DATA, 1, 2, 96000}, {IQ_DATA | TWO_RF_CHANNELS, 2, 4, 96000}}) {
        // The round before has left in.raw as the file being played, and a recorder refuses to
        // replace that with EBUSY.
        forget_playback();
        const InputRing ring(format, 256);
        ASSERT_EQ(start_raw_recording("in.raw", {.direction = 1, .format = format}, Existing::REPLACED), 0);
        // 32768 bytes are a whole number of blocks for all the formats and block sizes used here,
        // so playback has no last block to fill up and the result can be compared as it is.
        feed(samples);
        // Lets the writer finish the file before it is opened for playback.
        raw_record_stop();
        EXPECT_EQ(play(1024), samples);
        EXPECT_EQ(play(64, false), samples);
    }
}

/// Runs `record` in a child, and kills it once `path` has grown to a random size.
template <class Record>
void kill_while_recording(const std::string& path, std::int64_t header_bytes, Record record) {
    // The fixed seed makes a run repeatable. As the function is a template, each kind of recorder
    // has its own generator, and both draw the same series.
    static std::mt19937 random(15);
    // Between 1 and 100000 bytes past the header, so that at least one byte of samples is there
    // and the cut stays below the 131072 bytes that the recorders go on to.
    const std::int64_t cut = header_bytes + 1 + random() % 100'000;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        record();
        // Reached only if the recorder gave up. The child then ends by exit and not by the signal,
        // and WIFSIGNALED below fails the test.
        _exit(1);
    }
    const bool grown = wait_until([&] { return File::open(path).size() >= cut; });
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(grown && WIFSIGNALED(status)) << path << " " << File::open(path).size() << " of " << cut;
}

TEST_F(Playback, RecordingsCutByAKillPlayUpToTheCut) {
    // What the recorders are given, over and over: a count that a cut anywhere would break. The kill comes
    // before MOST_BYTES, which a test ring holds.
    const Bytes samples = counter(256 * 64);
    constexpr std::int64_t MOST_BYTES = 1 << 17;
    const auto fed_stream_begins = [&](ByteView stored) {
        // The fed stream repeats every 32768 bytes, so the file is compared piece by piece, the
        // last piece only as far as it goes.
        for (std::size_t at = 0; at < stored.size(); at += samples.size()) {
            const ByteView part = stored.subspan(at, std::min(samples.size(), stored.size() - at));
            if (!std::ranges::equal(part, ByteView(samples).first(part.size())))
                return false;
        }
        return true;
    };
    const auto check = [&](OpenRecording recording) {
        // Read before the recording is moved into play().
        const std::int64_t first_sample = recording.file.position();
        const Bytes file = *read_binary_file(recording.name);
        const ByteView stored = ByteView(file).subspan(static_cast<std::size_t>(first_sample));
        EXPECT_TRUE(fed_stream_begins(stored));
        const Bytes played = play(std::move(recording), 256);
        // A cut may fall inside a block or even a sample. Of 1300 stored bytes, for example, 1024
        // are compared; the remaining 276 do not fill a block.
        const std::size_t whole_blocks = stored.size() / 512 * 512;
        ASSERT_GE(played.size(), whole_blocks);
        EXPECT_TRUE(std::ranges::equal(ByteView(played).first(whole_blocks), stored.first(whole_blocks)));
    };

    for (int kill = 0; kill < 8; ++kill) {
        forget_playback();
        const RecordingHeader header{.direction = 1, .format = MONO};
        kill_while_recording("cut.raw", std::ssize(raw_header_bytes(header)), [&] {
            const InputRing ring(MONO, 256);
            if (start_raw_recording("cut.raw", header, Existing::REPLACED) != 0)
                return;
            // Kept well within a round of the ring, which the writer would otherwise lose; the writer holds
            // back what its buffer does not fill.
            for (std::int64_t fed = 0; fed < MOST_BYTES;) {
                feed(samples);
                fed += std::ssize(samples);
                // Holds the feeding back until the file is at most one round of samples and a
                // stdio buffer behind.
                if (!wait_until(
                        [&] { return File::open("cut.raw").size() + std::ssize(samples) + BUFSIZ >= fed; }))
                    return;
            }
            // Stays alive with the recording unfinished, so that the kill and not an orderly close
            // ends it.
            pause();
        });
        File raw = File::open("cut.raw");
        const auto read_back = read_raw_header(raw);
        ASSERT_TRUE(std::holds_alternative<RecordingHeader>(read_back));
        check({"cut.raw", std::move(raw), std::get<RecordingHeader>(read_back)});

        forget_playback();
        kill_while_recording("cut.wav", 44, [&] {
            WavWriter wav("cut.wav", {MONO.rate, 1, 2}, {}, Existing::REPLACED);
            while (wav.file_bytes() < MOST_BYTES && wav.write(samples)) {
            }
            pause();
        });
        File wav = File::open("cut.wav");
        const auto wav_header = read_wav_header(wav);
        ASSERT_TRUE(std::holds_alternative<RecordingHeader>(wav_header));
        // The header has to give the format although the recorder never closed the file.
        EXPECT_EQ(std::get<RecordingHeader>(wav_header).format, MONO);
        check({"cut.wav", std::move(wav), std::get<RecordingHeader>(wav_header)});
    }
}

TEST_F(Playback, TenSecondsTakeTenSecondsAndTheRateIsMeasuredUnlessItIsFast) {
    const Bytes samples = counter(10 * MONO.rate);
    write_raw({.direction = 1, .format = MONO}, samples);
    const auto started = std::chrono::steady_clock::now();
    const Bytes paced = play(256, false);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    RecordProperty("seconds", std::to_string(took.count()));
    RecordProperty("measured_ad_speed", std::to_string(measured_ad_speed.load()));
    // Paced by the clock, it cannot be early; a busy machine may make it a little late.
    EXPECT_GE(took.count(), 9.8);
    EXPECT_LT(took.count(), 12);
    // Read before the fast playback below, and allowed to be 40 Hz off.
    EXPECT_NEAR(measured_ad_speed, MONO.rate, 0.005 * MONO.rate);
    EXPECT_EQ(paced, play(256));
    // 80000 frames are 312.5 blocks, so the last block is filled up, and only the part that was in
    // the file is compared.
    EXPECT_TRUE(std::ranges::equal(ByteView(paced).first(samples.size()), samples));
}

TEST_F(Playback, TheEndIsFollowedByZerosForAsLongAsTheChainDelays) {
    Bytes samples = counter(1000);
    write_raw({.start_time = 86399.875, .direction = 1, .format = MONO}, samples);
    // What the rings hold at the moment is the delay in real time; in fast playback it depends on how far
    // each thread has got, so there the zeros fill only what the chain holds back.
    playback_hooks.processing_delay.connect([] { return 0.1; });
    playback_hooks.least_processing_delay.connect([] { return 0.2; });
    // At 8000 Hz a delay of 0.1 s is 3.125 blocks and one of 0.2 s is 6.25; the whole blocks
    // count, 3 and 6.
    for (const auto& [fast, delay_blocks] : {std::pair{false, 3}, {true, 6}}) {
        Bytes played = samples;
        // 1000 frames fill up to 4 blocks, or 1024 frames, and the delay follows. resize() adds
        // all of this as zeros.
        played.resize(2 * (1024 + 256 * delay_blocks));
        EXPECT_EQ(play(256, fast), played) << fast;
        EXPECT_EQ(file_input_state, FILE_INPUT_FINISHED);
        // The start is 125 ms before midnight. For 3 blocks of delay, 1792 frames are 224 ms, so
        // the block time ends at 99 and not beyond 86400000.
        EXPECT_NEAR(block_time_ms, played.size() / 2 / 8 - 125, 1) << fast; // it has run on, past midnight
    }
}

TEST_F(Playback, AChunkBehindTheSamplesOfAWavFileIsNotPlayed) {
    const Bytes samples = counter(2048); // 8 blocks
    {
        WavWriter wav("in.wav", {MONO.rate, 1, 2}, {});
        ASSERT_TRUE(wav.write(samples) && wav.close());
    }
    Bytes file = *read_binary_file("in.wav");
    // The length is written low byte first: 0x4c + 4 * 256 = 1100, the number of bytes added
    // below.
    for (const std::uint8_t byte : std::initializer_list<std::uint8_t>{'L', 'I', 'S', 'T', 0x4c, 4, 0, 0})
        file.push_back(byte);
    file.resize(file.size() + 1100, 0x7f); // what an editor adds: played as samples, two blocks of a click
    File::create("in.wav").write(file);
    const auto open_wav = [] {
        File wav = File::open("in.wav");
        auto header = std::get<RecordingHeader>(read_wav_header(wav));
        return OpenRecording{"in.wav", std::move(wav), header};
    };
    EXPECT_EQ(play(open_wav(), 256), samples);
    OpenRecording converted = open_wav(); // nor is it converted
    // The largest sample is 2048, which stands in the upper 16 bits. The chunk's bytes, read as
    // samples, would be 0x7f7f and far above it.
    EXPECT_LT(largest_sample(converted, [](auto, auto) { return true; }), std::int64_t{2049} << 16);

    // Nor in any pass of a repeated playback, which follow one another with nothing between.
    playback_repeat = fast_mode_flag = true;
    begin_playback(open_wav());
    const InputRing ring(MONO, 256);
    nvr_start_thread(THREAD_RXFI);
    const int pass_bytes = static_cast<int>(samples.size());
    EXPECT_TRUE(wait_until([&] { return timf1.written() > 3 * pass_bytes; }));
    stop_thread(THREAD_RXFI);
    playback_repeat = false;
    // The start of the ring still holds the first passes, because nothing takes the input and a
    // file waits instead of writing over it.
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(std::ranges::equal(timf1.storage().subspan(n * pass_bytes, pass_bytes), samples)) << n;
}

TEST_F(Playback, AFileWaitsForTheFirstFftAndIsWokenAsItTakesTheInput) {
    const Bytes samples = counter(3 * 16384); // three times the ring
    write_raw({.direction = 1, .format = MONO}, samples);
    begin_playback(open_raw());
    const InputRing ring(MONO, 256, 1 << 15);
    fast_mode_flag = true;
    nvr_start_thread(THREAD_RXFI);
    // The first FFT's part, a block at a time: nothing it has still to take is written over.
    Bytes taken;
    while (taken.size() < samples.size()) {
        ASSERT_TRUE(wait_until([] { return timf1.waiting(TIMF1_WIDEBAND) >= 512; })) << taken.size();
        const auto block = timf1_block(timf1.position(TIMF1_WIDEBAND), 512);
        // Copied before the advance, which gives the space back to the file thread.
        taken.insert(taken.end(), block.begin(), block.end());
        timf1.advance(TIMF1_WIDEBAND, 512);
    }
    EXPECT_EQ(taken, samples);
    // A quarter of the ring stays free even when the file thread has run as far ahead as it may.
    EXPECT_LE(timf1.waiting(TIMF1_WIDEBAND), timf1.size() / 4 * 3);
    stop_thread(THREAD_RXFI); // it may be asleep on the ring
    EXPECT_FALSE(thread_started(THREAD_RXFI));
}

TEST_F(Playback, AChosenStretchIsPlayedOnceOrOverAndOver) {
    const Bytes samples = counter(24000);
    write_raw({.direction = 1, .format = MONO}, samples);
    set_playback_start(1); // nearest to block 31
    set_playback_stop(2);  // and to block 62
    // One second is frame 8000, and 8000 / 256 = 31.25; two seconds is 62.5, taken as 62. The stop
    // is not included, so 31 blocks are played, 31 to 61.
    const Bytes stretch(samples.begin() + 31 * 512, samples.begin() + 62 * 512);
    EXPECT_EQ(play(256), stretch);

    playback_repeat = fast_mode_flag = true;
    begin_playback(open_raw());
    const InputRing ring(MONO, 256);
    nvr_start_thread(THREAD_RXFI);
    // Two passes take 62 blocks, so 64 are enough for both to be complete.
    EXPECT_TRUE(wait_until([] { return timf1.written() > 64 * 512; }));
    stop_thread(THREAD_RXFI);
    for (int n = 0; n < 2; ++n) // one after the other
        EXPECT_TRUE(std::ranges::equal(timf1.storage().subspan(n * stretch.size(), stretch.size()), stretch))
            << n;
}

TEST_F(Playback, ClockCorrectionsApplyOnceAndSpareTheEmbeddedCalibration) {
    write_raw({.center_freq_mhz = 1000,
               .direction = 1,
               .format = {IQ_DATA, 1, 2, 48000},
               .iqcorr_block = frame_correction({1, IQ_DATA, 48000, 1, IQCORR_MAGIC}, Bytes(32))},
              {});
    begin_playback(open_raw());
    apply_playback_header(1000, 500'000);
    // The same corrections again must change nothing. Applied twice over, the rate would fall to
    // about 47952 and the frequency to 999.998.
    apply_playback_header(1000, 500'000);
    // The corrections are in parts per billion: 500000 takes 24 from 48000, and 1000 takes 0.001
    // from 1000 MHz.
    EXPECT_EQ(ui.rx_ad_speed, 47976);
    EXPECT_DOUBLE_EQ(fg.center_freq, 999.999);
    // The calibration carries the rate it belongs to, which has to follow the corrected one, and
    // the changed block must still pass is_intact_correction.
    EXPECT_EQ(correction_header(playback_iqcorr_block)->at(IQ_RATE), 47976);
    EXPECT_TRUE(is_intact_correction(playback_iqcorr_block));
}

TEST_F(Playback, NeitherRecorderOverwritesTheFileBeingPlayed) {
    write_raw({.direction = 1, .format = MONO}, counter(100));
    begin_playback(open_raw());
    for (const Existing existing : {Existing::KEPT, Existing::REPLACED}) {
        // Two other spellings of the name: it is the file that counts, not the text of its path.
        EXPECT_EQ(start_raw_recording("./in.raw", {}, existing), EBUSY);
        EXPECT_EQ(start_wav_recording(folder.path() + "/in.raw", {8000, 1, 2}, existing), EBUSY);
    }
    // The header's 41 bytes and 100 samples, so neither attempt has cut the file short.
    EXPECT_EQ(File::open("in.raw").size(), 41 + 200);
}

TEST_F(Playback, TheRecordersEndWithANoticeWhenTheyCannotGoOn) {
    ASSERT_EQ(start_wav_recording("a.wav", {8000, 1, 2}), 0);
    // Only the first block gets into the file. The second comes with false and is left out, and
    // the third has two channels, which the open file cannot take, so the recording ends.
    wav_squelch_only = true;
    wav_record_block(Bytes(10), {8000, 1, 2}, true);
    wav_record_block(Bytes(20), {8000, 1, 2}, false);
    wav_record_block(Bytes(40), {8000, 2, 2}, true);
    EXPECT_FALSE(wav_record_flag);
    // The length of the samples, at byte 40 of the WAV header, has been brought up to date by the
    // end of the recording.
    EXPECT_EQ(get_le<std::int32_t>(*read_binary_file("a.wav"), 40), 10);
    EXPECT_EQ(notices, 1);

    std::signal(SIGXFSZ, SIG_IGN);
    // Less than the 32768 bytes fed below, so a write fails on the way. With the signal ignored it
    // fails with an error and does not end the process.
    const rlimit small_disk{10000, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &small_disk);
    const InputRing ring(MONO, 256);
    ASSERT_EQ(start_raw_recording("in.raw", {}, Existing::REPLACED), 0);
    feed(counter(16384));
    // The writer finds the failure on its own thread, so the end and the second notice have to be
    // waited for.
    EXPECT_TRUE(wait_until([] { return !raw_record_flag && notices == 2; }));
    // Stopping must also work after the recorder has ended by itself.
    raw_record_stop();
}

TEST_F(Playback, ConversionExchangesAnInvertedIqAndWritesOnlyWholeFrames) {
    const Bytes two_frames_and_a_bit{0x34, 0x02, 0, 0, 0xff, 0xff, 0, 0xfe, 0x9d, 1, 2};
    write_raw({.direction = -1, .format = {DWORD_INPUT | IQ_DATA, 1, 2, 8000}}, two_frames_and_a_bit);
    const auto converted = [](int sample_bytes, int gain) {
        OpenRecording recording = open_raw();
        // Runs over the same recording as copy_samples below, which must still get the samples
        // from the first one on.
        EXPECT_EQ(largest_sample(recording, [](auto...) { return true; }), 0x02346000);
        WavWriter wav("out.wav", {8000, 2, sample_bytes}, {}, Existing::REPLACED);
        EXPECT_TRUE(copy_samples(recording, wav, gain, [](auto) { return true; }) && wav.close());
        const Bytes file = *read_binary_file("out.wav");
        return Bytes(file.begin() + 44, file.end());
    };
    // The input's first sample comes second in its frame here, as the direction is negative: of
    // 0x02346000 the upper 24 bits are stored as 60 34 02. The two bytes beyond the second frame
    // give no output.
    EXPECT_EQ(converted(3, 1), (Bytes{0xe0, 0, 0, 0x60, 0x34, 0x02, 0xa0, 0, 0xfe, 0x60, 0xff, 0xff}));
    // Here the gain comes before the cut to 16 bits, so low bits are not lost: 0x02346000 * 8 =
    // 0x11a30000, stored as a3 11.
    EXPECT_EQ(converted(2, 8), (Bytes{7, 0, 0xa3, 0x11, 5, 0xf0, 0xfb, 0xff}));
}

} // namespace
} // namespace nivora
