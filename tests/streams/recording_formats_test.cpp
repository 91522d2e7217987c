/*
 * Tests the readers and writers of raw and WAV recordings, and the parsing of recording lists,
 * mostly on byte images built in memory. Small helpers join little-endian fields and chunks into
 * an image, and patched() then changes one field at a known offset. The fixture writes the image
 * to a real file, opens that again and hands it to a reader. The file stays open in the fixture,
 * so a test can also check where the reader stopped, which has to be at the first sample.
 */
#include "streams/correction_framing.h"
#include "streams/recording/raw_format.h"
#include "streams/recording/recording_list.h"
#include "streams/recording/wav_reader.h"
#include "streams/recording/wav_writer.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

namespace nivora {
namespace {

Bytes operator+(Bytes front, const Bytes& back) {
    for (const std::uint8_t byte : back)
        front.push_back(byte);
    return front;
}

Bytes text(std::string_view letters) {
    return {letters.begin(), letters.end()};
}

template <class T>
Bytes fields(std::initializer_list<T> values) {
    Bytes bytes;
    for (const T value : values)
        append_le<T>(bytes, value);
    return bytes;
}

// Overwrites as many bytes as T has and keeps the length. T mostly comes from the argument: 'X'
// replaces one byte, 0 and NAN four, HUGE_VAL eight.
template <class T>
Bytes patched(Bytes bytes, std::size_t offset, T value) {
    put_le<T>(bytes, offset, value);
    return bytes;
}

// The folder is declared before the file, so it is made first and removed last. It is also the
// working directory, which is why the tests can use bare file names.
struct RecordingFormats : testing::Test {
    template <class Reader>
    auto read(Reader reader, const Bytes& bytes) {
        File::overwrite("file").write(bytes);
        file = File::open("file");
        return reader(file);
    }

    TempFolder folder;
    File file;
};

const RecordingHeader PLAIN{
    .start_time = 1e9, .center_freq_mhz = 1296.1, .direction = -1, .format = {IQ_DATA, 1, 2, 96000}};

// The payloads agree with the counts in front of them: 8 * 12 = 96 bytes and 2 * 32 = 64 bytes.
RecordingHeader full_header() {
    RecordingHeader header = PLAIN;
    header.provenance = {RAW_WITH_RCVR_CHUNK, Bytes(24, 7)};
    header.filtercorr_block = frame_correction({3, 8, 0, IQ_DATA, 0, 96000, 1}, Bytes(8 * 12));
    header.iqcorr_block = frame_correction({2, IQ_DATA, 96000, 1, IQCORR_MAGIC}, Bytes(2 * 32));
    return header;
}

TEST_F(RecordingFormats, RawHeadersComeBackAndLeaveTheFileAtItsSamples) {
    for (const RecordingHeader& header : {PLAIN, full_header()}) {
        const Bytes bytes = raw_header_bytes(header);
        // The ten bytes behind the header stand for samples. Without them a reader that ran on to
        // the end of the file would pass too.
        EXPECT_TRUE(std::get<RecordingHeader>(read(read_raw_header, bytes + Bytes(10))) == header);
        EXPECT_EQ(file.position(), std::ssize(bytes));
    }
}

TEST_F(RecordingFormats, OldRawFilesAndOverlongChunksAreRead) {
    // The old form starts with the mode itself. As it has no time, frequency or direction, the
    // header gets time 0, no frequency and direction 1.
    const auto old =
        std::get<RecordingHeader>(read(read_raw_header, fields({IQ_DATA, 1, 2, 48000}) + Bytes{0}));
    EXPECT_TRUE((old == RecordingHeader{{RAW_FROM_FILE}, 0, std::nullopt, 1, {IQ_DATA, 1, 2, 48000}}));

    RecordingHeader overlong = PLAIN;
    overlong.provenance = {RAW_WITH_AUXI_CHUNK, Bytes(164, 1)};
    const auto header = std::get<RecordingHeader>(read(read_raw_header, raw_header_bytes(overlong)));
    // The first 60 of the 164 bytes are kept. The format behind the chunk still comes out right,
    // so the other 104 were skipped.
    EXPECT_EQ(header.provenance.chunk, Bytes(60, 1));
    EXPECT_EQ(header.format, PLAIN.format);
}

TEST_F(RecordingFormats, DamagedRawHeadersAreRefused) {
    const Bytes plain = raw_header_bytes(PLAIN);
    const Bytes full = raw_header_bytes(full_header());
    // Where the filter block starts in the full header: 8 bytes of format word and chunk length,
    // 24 of chunk, then 37 for two doubles, five ints and one byte.
    constexpr int FILTER = 8 + 24 + 37;
    const std::pair<const char*, Bytes> cases[] = {
        {"time", patched(plain, 4, std::nan(""))},
        {"frequency", patched(plain, 12, HUGE_VAL)},
        {"direction", patched(plain, 20, 0)},
        {"negative mode", patched(plain, 24, -4)},
        {"mode against channels", patched(plain, 24, 0)},
        {"RF channels", patched(plain, 28, 3)},
        {"A/D channels", patched(plain, 32, 3)},
        {"rate", patched(plain, 36, 0)},
        {"chunk length", patched(full, 4, 1 << 30)},
        {"filter size", patched(full, FILTER + 4, 1 << 30)},
        {"filter value", patched(full, FILTER + 40, NAN)},
        {"trailer", patched(full, full.size() - 4, 1)},
        {"cut", Bytes(full.begin(), full.end() - 1)},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_TRUE(read(read_raw_header, bytes) == decltype(read_raw_header(file))(RawError::CORRUPTED))
            << what;
    EXPECT_EQ(std::get<RawError>(read(read_raw_header, patched(plain, 0, -5))), RawError::NEWER_FORMAT);
}

// Adds no padding byte after an odd length; a test that wants one puts it in itself.
Bytes chunk(std::string_view tag, const Bytes& content) {
    return text(tag) + fields({int(content.size())}) + content;
}

// Without extra chunks this is 12 + 24 + 16 = 52 bytes, with the format fields from offset 20, the
// rate at 24 and the data size at 40. The RIFF size is just four dots, and the reader has to
// accept that.
Bytes wav(const Bytes& chunks = {}) {
    const Bytes format =
        fields<std::uint16_t>({1, 2}) + fields({48000, 192000}) + fields<std::uint16_t>({4, 16});
    return text("RIFF....WAVE") + chunk("fmt ", format) + chunks + chunk("data", Bytes(8));
}

Bytes utf16(std::string_view letters) {
    Bytes bytes;
    for (const char letter : letters)
        append_le<std::uint16_t>(bytes, letter);
    return bytes;
}

// The frequency is in Hz and the time in seconds of the day: 3600 + 2 * 60 + 3 = 3723 for
// 01:02:03.
const Bytes RCVR = chunk("rcvr", fields({144'100'000, 0, 3723}));
// The 64-bit value lays the 16-bit words 1, 2, 3 and 0 at offset 8, so hour, minute and second
// again make 3723. The frequency stands at 32.
const Bytes AUXI =
    chunk("auxi", patched(patched(Bytes(164), 8, std::uint64_t{0x3'0002'0001}), 32, 144'100'000));
const Bytes XML = chunk(
    "auxi",
    utf16(R"(<?xml version="1.0"?><a RadioCenterFreq="10368100000" CurrentTimeUTC="31-12-2020 01:02:03"/>)"));

TEST_F(RecordingFormats, WavChunksGiveTimeAndFrequency) {
    // The odd-sized chunk comes once without and once with a padding byte, and the next chunk must
    // be found both times. The header carries all 12 bytes of RCVR, the first 60 of the 164 in
    // AUXI and nothing of XML.
    const struct {
        Bytes chunks;
        double mhz;
        RawFormatWord word;
        std::size_t carried;
    } cases[] = {
        {chunk("odd ", Bytes(3, 1)) + RCVR, 144.1, RAW_WITH_RCVR_CHUNK, 12},
        {chunk("odd ", Bytes(3, 1)) + Bytes{0} + AUXI, 144.1, RAW_WITH_AUXI_CHUNK, 60},
        {XML, 10368.1, RAW_FROM_FILE, 0},
    };
    for (const auto& [chunks, mhz, word, carried] : cases) {
        const auto header = std::get<RecordingHeader>(read(read_wav_header, wav(chunks)));
        EXPECT_DOUBLE_EQ(*header.center_freq_mhz, mhz);
        EXPECT_EQ(header.start_time, 3723);
        EXPECT_EQ(header.provenance.raw_format_word, word);
        EXPECT_EQ(header.provenance.chunk.size(), carried);
        EXPECT_EQ(file.size() - file.position(), 8);
    }
    // An empty "esdr" chunk marks digital I/Q, and the samples then start one byte later, which
    // leaves 7 of the 8.
    EXPECT_TRUE(
        std::get<RecordingHeader>(read(read_wav_header, wav(chunk("esdr", {})))).format.has(DIGITAL_IQ));
    EXPECT_EQ(file.size() - file.position(), 7);
}

TEST_F(RecordingFormats, TheDataSizeEndsTheSamplesUnlessItCannotBeTrue) {
    const Bytes list = chunk("LIST", text("INFOISFT") + fields({4}) + text("abc") + Bytes(1));
    const std::size_t data_size = wav().size() - 12; // where the size of "data" stands
    // No number of samples means that the size is not believed. A size of 9 is such a case, as
    // only 8 bytes follow it.
    const struct {
        Bytes file;
        std::optional<std::int64_t> samples;
    } cases[] = {
        {wav() + list, 8},
        {wav(), 8},
        {wav(chunk("esdr", {})) + list, 7},
        {patched(wav(), data_size, 0) + list, std::nullopt},          // never finished
        {patched(wav(), data_size, UINT32_MAX) + list, std::nullopt}, // a stream
        {patched(wav(), data_size, 9), std::nullopt},                 // cut short
        {patched(wav(), data_size, INT32_MAX), std::nullopt},         // still being written
    };
    for (const auto& [bytes, samples] : cases)
        EXPECT_EQ(std::get<RecordingHeader>(read(read_wav_header, bytes)).sample_bytes, samples)
            << bytes.size();

    // Past 4 GiB the sizes of a WAV file have wrapped, whatever they say.
    read(read_wav_header, wav() + list);
    std::filesystem::resize_file("file", (std::int64_t{1} << 32) + 1);
    file = File::open("file");
    EXPECT_EQ(std::get<RecordingHeader>(read_wav_header(file)).sample_bytes, std::nullopt);
}

TEST_F(RecordingFormats, ValuesThatNoInputHasAreNamedAndLargeOnesPass) {
    const Bytes plain = raw_header_bytes(PLAIN);
    const auto xml = [](std::string_view hz) {
        return wav(chunk("auxi", utf16(std::string("<?xml version=\"1.0\"?><a RadioCenterFreq=\"") +
                                       std::string(hz) + "\" CurrentTimeUTC=\"31-12-2020 01:02:03\"/>")));
    };
    const auto raw = [&](const Bytes& bytes) {
        return std::get<RecordingHeader>(read(read_raw_header, bytes));
    };
    const auto wave = [&](const Bytes& bytes) {
        return std::get<RecordingHeader>(read(read_wav_header, bytes));
    };
    // The readers let these values through, and impossible_in_header() is what objects to them; a
    // null name means that it must not. The limits themselves still pass, also for a negative
    // frequency, which is judged by its magnitude.
    const std::pair<RecordingHeader, const char*> cases[] = {
        {raw(patched(plain, 36, 2147483647)), "sampling rate is 2147483647 Hz"},
        {wave(patched(wav(), 24, 2147483647)), "sampling rate is 2147483647 Hz"},
        {raw(patched(plain, 12, 1e300)), "centre frequency is 1e+300 MHz"},
        {raw(patched(plain, 12, -1e300)), "centre frequency is -1e+300 MHz"},
        {wave(xml("9223372036854775807")), "centre frequency is 9.22337e+12 MHz"},
        {raw(patched(plain, 36, HIGHEST_INPUT_RATE)), nullptr},
        {wave(patched(wav(), 24, HIGHEST_INPUT_RATE)), nullptr},
        {raw(patched(plain, 12, -HIGHEST_CENTER_FREQ_MHZ)), nullptr},
        {wave(xml("241000000000")), nullptr},
    };
    for (const auto& [header, named] : cases) {
        const std::optional<std::string> why = impossible_in_header(header);
        EXPECT_EQ(why.has_value(), named != nullptr) << why.value_or(named ? named : "");
        if (why && named) {
            EXPECT_NE(why->find(named), std::string::npos) << *why;
        }
    }
}

TEST_F(RecordingFormats, DamagedWavHeadersGiveTheirNumbers) {
    const Bytes good = wav();
    // The offsets are those of wav(). An "auxi" chunk of 35 bytes ends inside its frequency, which
    // needs 36. A cut at 36 leaves no "data" chunk, and one at 42 ends halfway through its size.
    const std::pair<int, Bytes> cases[] = {
        {0, {}},
        {1, patched(good, 0, 'X')},
        {2, patched(good, 8, 'X')},
        {3, patched(good, 12, 'X')},
        {4, patched(good, 16, 13)},
        {5, patched<std::uint16_t>(good, 20, 0xfffe)},
        {6, patched<std::uint16_t>(good, 22, 0)},
        {7, patched(good, 24, 0)},
        {9, patched<std::uint16_t>(good, 32, 10)},
        {11, patched<std::uint16_t>(good, 20, 3)},
        {11, wav(text("LIST") + fields({1 << 30}))},
        {12, Bytes(good.begin(), good.begin() + 36)},
        {13, wav(chunk("rcvr", Bytes(61)))},
        {13, wav(chunk("rcvr", Bytes(11)))},
        {13, wav(RCVR + RCVR)},
        {14, wav(chunk("auxi", Bytes(35)))},
        {14, wav(text("auxi") + fields({-1}))},
        {14, wav(chunk("auxi", utf16(R"(<?xml version="1.0"?> RadioCenterFreq= CurrentTimeUTC=)")))},
        {25, Bytes(good.begin(), good.begin() + 42)},
    };
    for (const auto& [number, bytes] : cases)
        EXPECT_EQ(int(std::get<WavError>(read(read_wav_header, bytes))), number);
}

TEST_F(RecordingFormats, WhateverSurvivesMutationIsUsable) {
    std::mt19937 random(1);
    // Changes up to three bytes and shortens about one image in four. The seed is fixed, so a
    // round that fails will fail again on the next run.
    const auto mutate = [&](Bytes bytes) {
        for (int i = 0; i < 3; ++i)
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        bytes.resize(random() % 4 == 0 ? random() % bytes.size() : bytes.size());
        return bytes;
    };
    const auto check = [](const auto& result) {
        if (const auto* header = std::get_if<RecordingHeader>(&result)) {
            EXPECT_GT(header->format.rate, 0);
            EXPECT_LE(header->format.frame_bytes(), 16);
            EXPECT_LE(header->provenance.chunk.size(), 60U);
        }
    };
    for (int round = 0; round < 500; ++round) {
        check(read(read_raw_header, mutate(raw_header_bytes(full_header()))));
        for (const Bytes& chunks : {RCVR, AUXI, XML})
            check(read(read_wav_header, mutate(wav(chunks))));
    }
}

TEST_F(RecordingFormats, AWavFileGetsItsTrueLengthsWhenItIsClosed) {
    WavWriter writer("out.wav", {8000, 2, 2}, {RAW_WITH_RCVR_CHUNK, Bytes(20)});
    ASSERT_TRUE(writer.write(Bytes(1000)));
    EXPECT_EQ(get_le<std::int32_t>(*read_binary_file("out.wav"), 4), INT32_MAX - 8);
    ASSERT_TRUE(writer.close());

    const Bytes bytes = *read_binary_file("out.wav");
    // The file has 12 + 24 + (8 + 20) + 8 + 1000 = 1072 bytes. The RIFF length leaves out the
    // first 8, and the data size stands at 12 + 24 + 28 + 4 = 68.
    EXPECT_EQ(get_le<std::int32_t>(bytes, 4), 1064);
    EXPECT_EQ(get_le<std::int32_t>(bytes, 68), 1000);
    EXPECT_EQ(std::get<RecordingHeader>(read(read_wav_header, bytes)).format, (InputFormat{0, 1, 2, 8000}));
    // On Linux /dev/full can be opened but takes no bytes, so the constructor has to notice that
    // its header could not be written.
    EXPECT_FALSE(WavWriter("/dev/full", {8000, 1, 2}, {}).is_open());
}

// The first word may have 100 characters and the second 99. A third word is ignored, and a last
// line needs no line end.
TEST(RecordingList, CountsOnlyLinesWithANameAndRefusesOverlongWords) {
    const std::vector<std::string> lines = list_lines("\r\n  \n /a.raw   par x\r\n\r\n/b.raw");
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(split_list_line(lines[0])->recording_name, "/a.raw");
    EXPECT_EQ(split_list_line(lines[0])->par_file, "par");
    EXPECT_EQ(split_list_line(lines[1])->par_file, "");
    EXPECT_TRUE(split_list_line(std::string(100, 'a') + ' ' + std::string(99, 'b')));
    EXPECT_FALSE(split_list_line(std::string(101, 'a')));
    EXPECT_FALSE(split_list_line("a " + std::string(100, 'b')));
}

} // namespace
} // namespace nivora
