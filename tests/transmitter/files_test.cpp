/*
 * Checks what reaches the transmitter from disk: the parameter files of the keying and speech
 * processors, and WAV files played in place of a microphone. Parameters are saved, cleared in
 * memory and read again, so that what is found afterwards shows what the reader accepted. WAV
 * files are built byte by byte or made by sox, opened, read into the output ring and fetched in
 * the device's own sample format. The ring, its mask and the format are globals that have to agree
 * before frames are taken.
 */
#include "core/params/tg.h"
#include "streams/sound/tx_streams.h"
#include "streams/tx_keying.h"
#include "support/temp_folder.h"
#include "transmitter/output/tx_output.h"
#include "transmitter/sound_file.h"
#include "transmitter/txproc_file.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace nivora {
namespace {

struct TxFiles : testing::Test {
    TxFiles() { ui.tx_da_channels = ui.tx_da_bytes = ui.tx_ad_bytes = 2; }
    TempFolder folder;
};

TEST_F(TxFiles, RadarIsStricterThanKeyingByHand) {
    tg.spproc_no = 7;
    rx_mode = RX_MODE_HSMS;
    // The first file suits both modes. The second has an interval one below the 40 that passes,
    // the third a rise time of 0, and either is enough for the radar mode to refuse it.
    for (const auto& [interval, rise, suits_radar] :
         {std::tuple(40, 1000, true), {39, 1000, false}, {40, 0, false}}) {
        cwproc = {.rise_time = rise, .radar_interval = interval, .ms_mute_off = 77};
        save_txproc_par(false);
        cwproc = {};
        rx_mode = RX_MODE_RADAR;
        EXPECT_EQ(read_txproc_par(), suits_radar);
        // After a refusal the interval is 250, not the one in the file.
        EXPECT_EQ(cwproc.radar_interval, suits_radar ? interval : 250);
        rx_mode = RX_MODE_HSMS;
        EXPECT_TRUE(read_txproc_par());
        // Keying by hand takes all three files, but a rise time of 0 comes back as 1000. The mute
        // time is found in tx_mute_off_time.
        EXPECT_EQ(std::pair(cwproc.rise_time.load(), tx_mute_off_time.load()), std::pair(1000, 77));
    }
    EXPECT_TRUE(file_exists("par_cwproc07"));
}

TEST_F(TxFiles, ASpeechFileOutOfRangeChangesNothing) {
    rx_mode = RX_MODE_SSB;
    ssbproc = {.slope = 3, .block_time = 4};
    save_txproc_par(false);
    ssbproc = {};
    EXPECT_FALSE(read_txproc_par());
    // A slope of 3 here would mean that part of the refused file had been taken in.
    EXPECT_EQ(ssbproc.slope, 6);
}

/// Two channels at 8 kHz, with a chunk of odd size before the data and another chunk behind them.
Bytes wav_file(int sample_bytes, const std::vector<int>& samples) {
    Bytes file;
    const auto text = [&](std::string_view id) { file.insert(file.end(), id.begin(), id.end()); };
    text("RIFF....WAVEfmt ");
    // Little-endian fields of the format chunk: its length of 16, then 0x20001 for format 1 (PCM)
    // in the low half and two channels in the high half, the rate, a byte rate left at 0, and the
    // bytes per frame. The high half of the last field, the bits per sample, stays 0 too.
    for (const int field : {16, 0x20001, 8000, 0, 2 * sample_bytes})
        append_le<std::int32_t>(file, field);
    // The length is given because the text holds zero bytes, which would end it early. The chunk
    // has three bytes and a padding byte: a reader that skipped only three would look for the next
    // chunk one byte too soon.
    text(std::string_view("LIST\3\0\0\0odd.data", 16));
    append_le<std::int32_t>(file, static_cast<int>(samples.size()) * sample_bytes);
    for (const int sample : samples)
        for (int byte = 0; byte < sample_bytes; ++byte)
            file.push_back(static_cast<std::uint8_t>(sample >> 8 * byte));
    // Would be heard as extra samples if reading ran past the end of the data chunk.
    text(std::string_view("note\4\0\0\0LOUD", 12));
    return file;
}

// The result holds either the opened file or a HeaderFault; std::get throws if a test asks for the
// wrong one.
auto open(const Bytes& content) {
    replace_file("test.wav", content);
    return TxSoundFile::open(File::open("test.wav"), 2, 8000);
}

/// Eight frames as the device gets them, read four at a time.
template <class Sample>
std::vector<Sample> play(const Bytes& content) {
    tx_out_format = TX_FORMAT_STEREO | (sizeof(Sample) == 4 ? TX_FORMAT_32_BITS : 0);
    auto file = std::get<TxSoundFile>(open(content));
    std::vector<Complex> ring(8);
    file.read(std::span(ring).first(4));
    file.read(std::span(ring).last(4));
    tx_out.tx_out_float = as_floats(std::span(ring));
    // The mask counts floats, not frames: eight complex values are 16 floats, so 15.
    tx_out.tx_out_mask = 15;
    std::vector<Sample> samples(16);
    take_tx_frames(std::as_writable_bytes(std::span(samples)));
    return samples;
}

TEST_F(TxFiles, ASoundFileReachesTheDeviceSampleForSampleAndRepeats) {
    // Three frames, while play reads four at a time: the fourth frame is silence, and the second
    // read starts again at the first sample.
    const std::vector<int> samples{32767, -32768, 1, -1, 0, 12345};
    const std::vector<std::int16_t> twice{32767, -32768, 1, -1, 0, 12345, 0, 0,
                                          32767, -32768, 1, -1, 0, 12345, 0, 0};
    std::vector<int> wide;
    for (const int sample : samples)
        wide.push_back(256 * sample);

    for (const Bytes& file : {wav_file(2, samples), wav_file(3, wide)}) {
        EXPECT_EQ(play<std::int16_t>(file), twice);
        // A 16-bit step is 65536 on a 32-bit device. The tolerance of 256 is one step of a 24-bit
        // sample there.
        const auto played = play<std::int32_t>(file);
        for (std::size_t i = 0; i < twice.size(); ++i)
            EXPECT_NEAR(played[i], 65536.0 * twice[i], 256);
    }
}

/// Random stereo samples at 8 kHz, written by sox as a WAV file of that width.
std::vector<std::int16_t> sox_file(int bits, const char* name) {
    std::vector<std::int16_t> samples(2 * 500);
    // A fixed start value makes each call produce the same samples, so the 16-bit and the 24-bit
    // file can be checked against one list.
    std::uint32_t state = 12345;
    for (std::int16_t& sample : samples) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<std::int16_t>(state >> 16);
    }
    replace_file("in.raw",
                 ByteView(reinterpret_cast<const std::uint8_t*>(samples.data()), 2 * samples.size()));
    const std::string command =
        "sox -t raw -r 8000 -e signed -b 16 -c 2 in.raw -b " + std::to_string(bits) + " " + name + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return samples;
}

TEST_F(TxFiles, FilesMadeBySoxGoOutSampleForSampleWithTheFaintestPilot) {
    ui.tx_pilot_tone_db = 130;
    const std::vector<std::int16_t> samples = sox_file(16, "16.wav");
    ASSERT_EQ(sox_file(24, "24.wav"), samples);
    // Another program's chunk behind the data, and the file's size to match.
    Bytes tagged = read_binary_file("16.wav").value();
    const std::string_view chunk("LIST\4\0\0\0INFO", 12);
    tagged.insert(tagged.end(), chunk.begin(), chunk.end());
    // The size field of a RIFF file leaves out its own eight-byte header.
    put_le<std::uint32_t>(tagged, 4, static_cast<std::uint32_t>(tagged.size() - 8));
    replace_file("tagged.wav", tagged);

    // 500 frames are three full blocks of 128 and 116 frames of a fourth, and twelve blocks make
    // three rounds.
    constexpr int BLOCK = 128; // frames; the file ends in its fourth block and is played three times over
    for (const char* name : {"tagged.wav", "24.wav"})
        for (const bool wide : {false, true}) {
            tx_out_format = TX_FORMAT_STEREO | (wide ? TX_FORMAT_32_BITS : 0);
            auto file = std::get<TxSoundFile>(TxSoundFile::open(File::open(name), 2, 8000));
            std::vector<Complex> ring(BLOCK);
            tx_out.tx_out_float = as_floats(std::span(ring));
            tx_out.tx_out_mask = 2 * BLOCK - 1;
            // Added with alternating sign from frame to frame, which puts the pilot at half the
            // sampling rate. As a block has an even number of frames, the alternation runs on
            // unbroken into the next.
            const Complex pilot(tx_pilot_ampl(), -tx_pilot_ampl());
            double worst = 0;
            for (int block = 0; block < 12; ++block) {
                file.read(ring);
                for (int i = 0; i < BLOCK; ++i)
                    ring[i] += i % 2 == 0 ? pilot : -pilot;
                // The same ring is filled afresh for each block, so reading has to start at its
                // beginning again.
                tx_out.tx_out_rd = 0;
                std::vector<std::int32_t> wide_out(2 * BLOCK);
                std::vector<std::int16_t> narrow_out(2 * BLOCK);
                if (wide)
                    take_tx_frames(std::as_writable_bytes(std::span(wide_out)));
                else
                    take_tx_frames(std::as_writable_bytes(std::span(narrow_out)));
                for (int i = 0; i < 2 * BLOCK; ++i) {
                    const double played = wide ? wide_out[i] / 65536.0 : narrow_out[i];
                    // Counts single samples, not frames. In the fourth block, i = 232 gives 3 *
                    // 256 + 232 = 1000, the first position past the file's samples, where silence
                    // is due.
                    const std::size_t at =
                        (block % 4) * 2 * BLOCK + i; // the end's block is filled up with silence
                    worst = std::max(worst, std::abs(played - (at < samples.size() ? samples[at] : 0)));
                }
            }
            EXPECT_LE(worst, 1) << name << (wide ? " on a 32-bit device" : " on a 16-bit device");
        }
}

TEST_F(TxFiles, AFaultyHeaderGetsItsNumber) {
    const Bytes good = wav_file(2, {1, 2});
    const auto fault = [](const Bytes& file) {
        return std::get<TxSoundFile::HeaderFault>(open(file)).number;
    };
    // Each length cuts the file within a field: 2 in the RIFF mark, 18 in the length of the format
    // chunk, 42 in the length of the odd chunk, 54 in that of the data.
    for (const auto& [length, number] :
         {std::pair(2, 1), {6, 3}, {18, 6}, {30, 10}, {33, 11}, {35, 17}, {38, 18}, {42, 19}, {54, 20}})
        EXPECT_EQ(fault(Bytes(good.begin(), good.begin() + length)), number);
    // One byte is overwritten in an otherwise good file. At offset 22 it leaves one channel
    // instead of two, at 24 it turns the rate of 8000 into 7937, and 255 at 43 makes the odd
    // chunk's length negative as a signed number.
    for (const auto& [offset, byte, number] : {std::tuple(0, 0, 2),
                                               {8, 0, 4},
                                               {12, 0, 5},
                                               {16, 13, 17},
                                               {20, 2, 7},
                                               {20, 3, 13},
                                               {22, 1, 8},
                                               {24, 1, 9},
                                               {32, 10, 16},
                                               {43, 255, 17}}) {
        Bytes damaged = good;
        damaged[offset] = static_cast<std::uint8_t>(byte);
        EXPECT_EQ(fault(damaged), number);
    }
}

} // namespace
} // namespace nivora
