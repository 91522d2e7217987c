/*
 * Checks how filter and I/Q corrections are stored, resized, read back and refused. The tests set
 * global parameters, put a correction into a file or into the block of a recording, and call
 * build(), which installs it in fft1_filtercorr or fft1_iqcorr. file_input_state chooses between
 * the two sources, so it has to be set before anything is read, like the input mode and the
 * bandwidth. The damage tests skip the rebuilding and call the reading function directly, once per
 * source, on blocks with one fault each.
 */
#include "core/params/par_file.h"
#include "core/params/run_state.h"
#include "core/platform/files.h"
#include "dsp/response_resizing.h"
#include "dsp/signals.h"
#include "streams/recording/playback_state.h"
#include "wideband/corrections/correction_blocks.h"
#include "wideband/corrections/correction_files.h"
#include "wideband/corrections/corrections.h"
#include "wideband/freq_scale.h"
#include "wideband/receive_chain.h"
#include "wideband/rings/fft1.h"

#include <functional>
#include <gmock/gmock.h>
#include <numbers>

namespace nivora::test {
namespace {

/// A tilt of 3 dB and a delay of three samples, with soft edges. `place` runs from 0 to 1 across the band.
Complex known_response(double place) {
    // Each erfc runs from 0 to 2, so the factor 0.25 brings the middle of the band to 1. At 0.07
    // and 0.93 the edge is at one half.
    const double edges = 0.25 * std::erfc((0.07 - place) * 60) * std::erfc((place - 0.93) * 60);
    return Complex(std::polar(edges * std::pow(10, 3 * place / 20), -2 * std::numbers::pi * 3 * place));
}

// ln(10) / 200, the relative change in amplitude for 0.1 dB.
constexpr double TENTH_OF_A_DB = 0.0115;

class Corrections : public ReceiveChain {
protected:
    // The state is global and would otherwise send the next test to a recording's block.
    ~Corrections() override { file_input_state = FILE_INPUT_NONE; }

    static void store_known_response() {
        std::vector<Complex> response;
        std::vector<float> desired;
        for (int point = 0; point < 2048; ++point) {
            response.push_back(known_response(point / 2048.0));
            // Points 101 to 1899 are wanted. That includes the tenth to nine tenths of the band
            // that expect_known_shape compares, and leaves out the bin it expects to be zero.
            desired.push_back(point > 100 && point < 1900);
        }
        write_filtercorr_file(response, desired);
    }

    // Compares with the middle of the band, so the overall level cancels and only the shape
    // counts. The complex ratio covers the delay too: 0.0115 also bounds the phase error, in
    // radians.
    static void expect_known_shape() {
        ASSERT_EQ(calib_flags, CALIB_FILTER);
        const auto ratio = [](int bin) {
            return fft1_filtercorr[bin] / known_response(double(bin) / fft1_size);
        };
        for (int bin = fft1_size / 10; bin < 9 * fft1_size / 10; ++bin)
            ASSERT_NEAR(std::abs(ratio(bin) / ratio(fft1_size / 2) - 1.0F), 0, TENTH_OF_A_DB)
                << bin << " of " << fft1_size;
        // One fiftieth of the band is point 41 of the stored 2048, outside the desired range, so
        // it must be exactly zero and not just small.
        EXPECT_EQ(fft1_filtercorr[fft1_size / 50], Complex());
    }
};

TEST_F(Corrections, AStoredResponseKeepsItsShapeAtAnySize) {
    store_known_response();
    // Two headers of 40 bytes, and for each point 8 bytes of response and 4 of desired response.
    EXPECT_EQ(read_binary_file("dsp_ssb_corr")->size(), 80 + 2048 * 12);
    // The stored 2048 points are reduced, taken as they are, and expanded.
    for (const auto& [bandwidth, size] : {std::pair{200, 1024}, {100, 2048}, {25, 8192}}) {
        genparm[GP_FIRST_FFT_BANDWIDTH] = bandwidth;
        ASSERT_TRUE(build());
        ASSERT_EQ(fft1_size, size);
        expect_known_shape();
    }

    std::vector<Complex> impulse_response(fft1_filtercorr.begin(), fft1_filtercorr.end());
    // Works in place. The resizing below is told Domain::TIME, so the response has to be an
    // impulse response by then. 512 points take 80 + 512 * 12 = 6224 bytes.
    transform_filtercorr_double(impulse_response, 1);
    write_filtercorr_file(resize_filtercorr(impulse_response, 1, 512, Domain::TIME));
    EXPECT_EQ(read_binary_file("dsp_ssb_corr")->size(), 6224);
    ASSERT_TRUE(build());
    expect_known_shape();
}

TEST_F(Corrections, ARecordingCarriesTheInstalledCorrectionInEitherDirection) {
    genparm[GP_FIRST_FFT_BANDWIDTH] = 100;
    for (const int direction : {1, -1}) {
        // The previous direction left this at reading from a recording, and the file must be used
        // again here.
        file_input_state = FILE_INPUT_NONE;
        store_known_response();
        ASSERT_TRUE(build());
        const std::vector<Complex> installed(fft1_filtercorr.begin(), fft1_filtercorr.end());
        write_filtercorr_file();
        ASSERT_TRUE(build());
        // This is the reference: the same correction after a trip through the file, against which
        // the trip through the recording is measured.
        const std::vector<Complex> from_file(fft1_filtercorr.begin(), fft1_filtercorr.end());

        // The build above replaced the installed values by those from the file, so they are put
        // back to give the block the same source as the file had.
        std::ranges::copy(installed, fft1_filtercorr.begin());
        // For the reversed direction the arrays are mirrored before encoding, yet the result must
        // match the unmirrored reference.
        if (direction < 0)
            mirror_filter_correction(fft1_filtercorr, fft1_desired);
        fft1_direction = direction;
        playback_filtercorr_block = encode_installed_filter_block();
        // With the file gone, the correction can come from the recording's block alone.
        remove_file("dsp_ssb_corr");
        file_input_state = FILE_INPUT_READING;
        ASSERT_TRUE(build());
        EXPECT_LT(relative_error(fft1_filtercorr, from_file), 1e-6) << direction;
        EXPECT_TRUE(installed_filtercorr_file.empty());
    }
}

/// A correction file put together word by word from its layout: ten header words, the records, the desired
/// response and the header again.
Bytes correction_file(const std::array<std::int32_t, 10>& header, std::span<const Complex> records,
                      std::span<const float> desired) {
    // Header words that a caller leaves out are zero, so a full set has a zero where a reduced one
    // gives its number of points.
    Bytes file;
    for (const std::int32_t word : header)
        append_le<std::int32_t>(file, word);
    for (const Complex record : records) {
        append_le<float>(file, record.real());
        append_le<float>(file, record.imag());
    }
    for (const float value : desired)
        append_le<float>(file, value);
    for (const std::int32_t word : header)
        append_le<std::int32_t>(file, word);
    return file;
}

TEST_F(Corrections, FilesMadeFromTheLayoutAloneLoad) {
    // A full set for two RF channels. Each channel is installed at the same mean level, so the second one's
    // lower level is lost, but its shape is kept.
    set_input(IQ_DATA | TWO_RF_CHANNELS);
    genparm[GP_FIRST_FFT_BANDWIDTH] = 12;
    ASSERT_TRUE(build());
    ASSERT_EQ(fft1_size, 16384);
    std::vector<Complex> records;
    std::vector<float> desired;
    for (int point = 0; point < fft1_size; ++point) {
        const Complex factor = known_response(double(point) / fft1_size);
        // Records are interleaved by channel within a point, as the installed array is: channel 0
        // of a bin is at 2 * bin and channel 1 right behind it.
        records.insert(records.end(), {factor, 0.5F * factor});
        desired.push_back(point > fft1_size / 20 && point < fft1_size * 19 / 20);
    }
    const Bytes full =
        correction_file({14, 16384, RX_MODE_SSB, ui.rx_input_mode, 0, 96000, 2}, records, desired);
    // 80 bytes of headers and 16384 points of 20 bytes: two records of 8 and one desired value of
    // 4.
    EXPECT_EQ(full.size(), 327760);
    ASSERT_TRUE(replace_file("dsp_ssb_corr", full));
    ASSERT_TRUE(build());
    ASSERT_EQ(calib_flags, CALIB_FILTER);
    for (int bin = fft1_size / 10; bin < 9 * fft1_size / 10; ++bin) {
        const Complex first = fft1_filtercorr[2 * bin] / known_response(double(bin) / fft1_size);
        // With two channels, index fft1_size is channel 0 of the middle bin, 2 * (fft1_size / 2).
        const Complex middle = fft1_filtercorr[fft1_size] / known_response(0.5);
        ASSERT_NEAR(std::abs(first / middle - 1.0F), 0, TENTH_OF_A_DB) << bin;
        ASSERT_NEAR(std::abs(fft1_filtercorr[2 * bin + 1] / fft1_filtercorr[2 * bin] - 1.0F), 0, 1e-4) << bin;
    }

    // A reduced set of 512 points of one channel, in time and time zero first: a pulse three points late.
    set_input(IQ_DATA);
    genparm[GP_FIRST_FFT_BANDWIDTH] = 25;
    ASSERT_TRUE(build());
    std::vector<Complex> pulse(512);
    pulse[3] = 1;
    const Bytes reduced =
        correction_file({fft1_n, fft1_size, RX_MODE_SSB, ui.rx_input_mode, 0, 96000, 1, 512}, pulse,
                        std::vector<float>(512, 1));
    EXPECT_EQ(reduced.size(), 6224);
    ASSERT_TRUE(replace_file("dsp_ssb_corr", reduced));
    ASSERT_TRUE(build());
    ASSERT_EQ(calib_flags, CALIB_FILTER);
    // A delay of three points turns the phase by the same angle from bin to bin, here 2 pi * 3 /
    // 8192 = 0.0023 radians. The check takes its magnitude, so it leaves the direction open.
    const Complex step = fft1_filtercorr[fft1_size / 2 + 1] / fft1_filtercorr[fft1_size / 2];
    EXPECT_NEAR(std::abs(std::arg(step)), 2 * std::numbers::pi * 3 / fft1_size, 1e-4);
    for (int bin = fft1_size / 10; bin < 9 * fft1_size / 10; ++bin) {
        ASSERT_NEAR(std::abs(fft1_filtercorr[bin] / fft1_filtercorr[fft1_size / 2]), 1, TENTH_OF_A_DB) << bin;
        ASSERT_NEAR(std::abs(fft1_filtercorr[bin + 1] / fft1_filtercorr[bin] / step - 1.0F), 0, 1e-3) << bin;
    }
}

using Damage = std::function<void(Bytes&)>;

// Changes the word in both copies of the header. With one copy changed, the block would be refused
// for its differing end and the check of the word itself would not be reached. Word 9 is at byte
// 36 and again 4 bytes before the end.
Damage word(int index, int value) {
    return [=](Bytes& block) {
        put_le<std::int32_t>(block, 4 * index, value);
        put_le<std::int32_t>(block, block.size() - CORRECTION_HEADER_BYTES + 4 * index, value);
    };
}

// A negative count is taken off the end, a positive one is the new size.
Damage cut_to(int bytes) {
    return [=](Bytes& block) { block.resize(bytes < 0 ? block.size() + bytes : bytes); };
}

// Byte 48 is the real part of the second record, behind 40 bytes of header and one record of 8.
const Damage NOT_A_NUMBER = [](Bytes& block) { put_le<float>(block, 48, NAN); };
const Damage OTHER_TRAILER = [](Bytes& block) { block.back() = 1; };

struct DamageCase {
    Damage damage;
    int from_file; ///< the error that ends the run, or one of the two outcomes below
    int from_recording;
    const char* why = nullptr; ///< what the screen is told, when the block is left out for a fault of its own
};
// The error numbers are positive, so neither outcome can be mistaken for one.
constexpr int ACCEPTED = 0;
constexpr int NEUTRAL = -1;

// `recorded` is the global block that the reader uses during playback. The same damaged bytes go
// there and into the file, and the state decides which is read. `read` must be the function that
// belongs to `flag`.
void expect_outcomes(std::span<const DamageCase> cases, const Bytes& whole, const std::string& file,
                     Bytes& recorded, int flag, void (*read)()) {
    for (const DamageCase& test : cases)
        for (const FileInputState state : {FILE_INPUT_NONE, FILE_INPUT_READING}) {
            // Starts from the whole block again, since the damage is done in place.
            recorded = whole;
            test.damage(recorded);
            replace_file(file, recorded);
            file_input_state = state;
            calib_flags = nvrerr_code = kill_all_flag = false;
            run_fault_code = 0;
            mode_result = RESULT_NONE;
            // Discards faults left by earlier reads, so that the count below belongs to this one.
            take_file_faults();
            read();
            EXPECT_EQ(nvrerr_code, 0) << &test - cases.data(); // a fault in a file never stops the program
            // An error comes first, whatever the flag says. Without an error, a missing flag means
            // that the block was left out.
            const int outcome = run_fault_code != 0   ? run_fault_code.load()
                                : calib_flags == flag ? ACCEPTED
                                                      : NEUTRAL;
            const int expected = state == FILE_INPUT_NONE ? test.from_file : test.from_recording;
            EXPECT_EQ(outcome, expected) << &test - cases.data();
            const auto faults = take_file_faults();
            if (test.why && expected == NEUTRAL) {
                ASSERT_EQ(faults.size(), 1) << &test - cases.data();
                EXPECT_THAT(faults[0], testing::HasSubstr(test.why));
                EXPECT_THAT(faults[0], testing::HasSubstr(state == FILE_INPUT_NONE ? file : "recording's"));
            }
        }
}

TEST_F(Corrections, ADamagedFilterBlockGivesTheDefaultsOrItsError) {
    store_known_response();
    ASSERT_TRUE(build());
    // A rate that is 40 off passes and one that is 60 off does not. The sample width may differ,
    // but a change from I/Q to another input may not. The last case zeroes the records and desired
    // values but keeps both headers: it ends the run from a file and is merely left out from a
    // recording.
    const DamageCase cases[] = {
        {word(FILTER_RATE, 96040), ACCEPTED, ACCEPTED},
        {word(FILTER_INPUT_MODE, IQ_DATA | DWORD_INPUT), ACCEPTED, ACCEPTED},
        {word(FILTER_RATE, 96060), NEUTRAL, 1059},
        {word(FILTER_INPUT_MODE, 0), NEUTRAL, 1059},
        {word(FILTER_RX_MODE, -1), NEUTRAL, 1059},
        {word(FILTER_LOG2_SIZE, 12), NEUTRAL, 1059},
        {word(FILTER_POINTS, 1 << 30), NEUTRAL, 1059},
        {word(FILTER_POINTS, 4), NEUTRAL, 1059},
        {word(9, 1), NEUTRAL, 1059},
        {cut_to(20), NEUTRAL, 1059},
        {cut_to(5000), NEUTRAL, 1059},
        {NOT_A_NUMBER, NEUTRAL, 1059},
        // The file is the operator's to mend; the run goes on without it, and says why.
        {cut_to(-4), NEUTRAL, NEUTRAL, "end that differs"},
        {OTHER_TRAILER, NEUTRAL, NEUTRAL, "end that differs"},
        {[](Bytes& block) { std::fill(block.begin() + 40, block.end() - 40, 0); }, 1259, NEUTRAL,
         "too narrow a passband"},
    };
    // Passes a copy, because the reader under test may replace the installed bytes.
    expect_outcomes(cases, Bytes(installed_filtercorr_file), "dsp_ssb_corr", playback_filtercorr_block,
                    CALIB_FILTER, read_filtercorr_file);
}

TEST_F(Corrections, AnIqCorrectionComesBackAndADamagedOneGivesItsError) {
    ASSERT_TRUE(build());
    std::ranges::fill(fft1_iqcorr, Complex(0.02F, -0.01F));
    iqcal_segments = 8;
    // Marks the correction in memory as changed. Writing it out must set the state back.
    iq_ram_state = IQ_RAM_UPDATED;
    write_iqcorr_file();
    EXPECT_EQ(iq_ram_state, IQ_RAM_UNCHANGED);
    ASSERT_TRUE(build());
    // Eight segments give 32 records of 8 bytes. Unlike a filter file, this one has no desired
    // response.
    EXPECT_EQ(installed_iqcorr_file.size(), 80 + 32 * 8);
    EXPECT_NEAR(std::abs(fft1_iqcorr[6000] - Complex(0.02F, -0.01F)), 0, 1e-3);

    // The rate must match exactly here, where a filter block allows a small difference. A cut at
    // 20 bytes falls within the header of 40 and is an error for a recording, while one at 100
    // falls in the data and just leaves the correction out.
    const DamageCase cases[] = {
        {word(7, 1), ACCEPTED, ACCEPTED},
        {word(IQ_RATE, 96001), NEUTRAL, 1060},
        {word(IQ_MAGIC, 0), NEUTRAL, 1060},
        {word(IQ_SEGMENTS, 1 << 28), NEUTRAL, 1060},
        {cut_to(20), NEUTRAL, 1060, "cut short in its header"},
        {cut_to(100), NEUTRAL, NEUTRAL, "cut short"},
        {OTHER_TRAILER, NEUTRAL, NEUTRAL, "end that differs"},
        {NOT_A_NUMBER, NEUTRAL, NEUTRAL, "not numbers"},
    };
    expect_outcomes(cases, Bytes(installed_iqcorr_file), "dsp_ssb_iqcorr", playback_iqcorr_block, CALIB_IQ,
                    read_iqcorr_file);
}

TEST_F(Corrections, TheDefaultsAreFlatWithSoftEdgesAtTheLevelOfTheInputFormat) {
    const struct {
        int mode, slot;
        double divisor;
    } cases[] = {{IQ_DATA, 0, 1},
                 {IQ_DATA | DWORD_INPUT, 0, 4096 * 12},
                 {0, 1, 2},
                 {DWORD_INPUT, 0, 4096 * 16},
                 {DWORD_INPUT, 1, 4096 * 32}};
    for (const auto& [mode, slot, divisor] : cases) {
        set_input(mode);
        genparm[GP_FIRST_FORWARD_FFT_VERSION] = slot;
        ASSERT_TRUE(build());
        // Undoes the scaling, so each format must come to 2000. With 8192 points and a divisor of
        // 1, for example, the value itself is 2000 / (150 * 223) = 0.06. Bin 100 lies clear of the
        // soft edge.
        EXPECT_NEAR(fft1_filtercorr[100].real() * 150 * std::pow(fft1_size, 0.6) * divisor, 2000, 0.01)
            << mode;
        EXPECT_NEAR(fft1_desired[fft1_size - 2], 0.146, 0.001);
        // The lower edge is soft for I/Q data alone. With other input the response is already full
        // at bin 2, while the upper edge is the same in each mode.
        EXPECT_NEAR(fft1_desired[2], mode & IQ_DATA ? 0.5 : 1, 0.001);
    }
}

} // namespace
} // namespace nivora::test
