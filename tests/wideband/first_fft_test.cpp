/*
 * Compares the first FFT with a plain DFT of the same input samples, and checks how it treats
 * tones, receiver images, a reversed passband and the second channel's factor. The settings are
 * globals, so a test first sets input mode, version and shift, then calls build(), fills the input
 * ring, and runs the transform from a byte position into a chosen block. The functions for the
 * expected bins repeat the FFT's conventions on window, bin order, conjugation and scale, and have
 * to change along with them.
 */
#include "core/params/fg.h"
#include "dsp/signals.h"
#include "dsp/windows.h"
#include "streams/sound/snd.h"
#include "wideband/corrections/corrections.h"
#include "wideband/first_fft/first_fft.h"
#include "wideband/receive_chain.h"
#include "wideband/rings/fft1.h"
#include "wideband/setup/fft_versions.h"

#include <algorithm>
#include <numbers>

namespace nivora::test {
namespace {

using FirstFft = ReceiveChain;

double sample(int frame, int word) {
    // A segment may begin before the ring does, and the mask folds a negative index back to the
    // ring's end. The mask counts bytes, hence the divisions: a mask of 31 becomes 7 for eight
    // ints and 15 for sixteen shorts.
    const int index = frame * ui.rx_ad_channels + word;
    return ui.rx_input_mode & DWORD_INPUT ? timf1_int()[index & timf1.mask() / 4]
                                          : timf1_short()[index & timf1.mask() / 2];
}

std::vector<ComplexDouble> expected_iq_bins(int first, int channel, int shift) {
    const auto window = make_window_float(WINDOW_FULL, fft1_size, 2);
    std::vector<ComplexDouble> points;
    for (int t = 0; t < fft1_size; ++t)
        points.push_back(double{window[t]} *
                         ComplexDouble(sample(first + t - std::max(shift, 0), 2 * channel),
                                       sample(first + t + std::min(shift, 0), 2 * channel + 1)));
    auto bins = reference_dft(points);
    // Brings zero frequency from bin 0 to the middle, so that negative frequencies come first.
    std::rotate(bins.begin(), bins.begin() + fft1_size / 2, bins.end());
    for (auto& bin : bins)
        bin = std::conj(bin);
    return bins;
}

std::vector<ComplexDouble> expected_real_bins(int first, int channel, bool split_radix) {
    const auto window = make_window_float(WINDOW_FULL, 2 * fft1_size, 2);
    std::vector<ComplexDouble> points;
    // Split radix uses the first half of the window forwards and then backwards, so the last
    // sample gets the weight of the first.
    for (int t = 0; t < 2 * fft1_size; ++t)
        points.push_back(window[split_radix ? std::min(t, 2 * fft1_size - 1 - t) : t] *
                         sample(first + t, channel));
    auto bins = reference_dft(points);
    // The DFT of real input is real at zero frequency and at half the rate, so split radix packs
    // both into bin 0. The other versions leave zero there.
    bins[0] = split_radix ? ComplexDouble(bins[0].real(), bins[fft1_size].real()) : 0;
    bins.resize(fft1_size);
    // Multiplying the conjugate by i swaps the two parts: 3 + 4i becomes 4 + 3i. The other
    // versions double the conjugate.
    for (auto& bin : bins)
        bin = (split_radix ? ComplexDouble(0, 1) : 2) * std::conj(bin);
    return bins;
}

std::vector<Complex> channel_of(int block, int channel) {
    std::vector<Complex> bins;
    for (int bin = 0; bin < fft1_size; ++bin)
        bins.push_back(fft1_transform(block)[bin * ui.rx_rf_channels + channel]);
    return bins;
}

/// In overlaps: how far before its position a version begins.
int lead_of(int version) {
    const bool one_channel = ui.rx_rf_channels == 1;
    switch (version) {
    case 0:
    case 2:
    case 5: return 2;
    case 1:
    case 3: return one_channel ? 4 : 2;
    case 4: return one_channel && (ui.rx_input_mode & DWORD_INPUT) ? 4 : 2;
    default: return 1;
    }
}

void expect_blocks_match_their_segments(int version, int frame) {
    // The FFT is given a position in bytes, while the expected segments are counted in frames.
    run_fft1(frame * snd[RXAD].framesize, 0);
    const bool iq = ui.rx_input_mode & IQ_DATA;
    // The shift is expected to act with one channel and from version 6 on; elsewhere it must
    // change nothing.
    const int shift = ui.rx_rf_channels == 1 && version >= 6 ? ui.sample_shift : 0;
    for (int block = 0; block < fft1_transforms_per_call; ++block)
        for (int channel = 0; channel < ui.rx_rf_channels; ++channel) {
            // Real input needs two samples for each new point, so its blocks lie twice as far
            // apart as those of I/Q input.
            const int first =
                frame - lead_of(version) * interleave_points + block * fft1_new_points * (iq ? 1 : 2);
            const auto expected = iq ? expected_iq_bins(first, channel, shift)
                                     : expected_real_bins(first, channel, version == 2);
            EXPECT_LT(relative_error(channel_of(block, channel), expected), 1e-6)
                << "mode " << ui.rx_input_mode << " version " << version << " frame " << frame << " block "
                << block;
        }
}

TEST_F(FirstFft, EveryVersionTransformsItsOwnSegmentsAlsoAcrossTheWrap) {
    genparm[GP_FIRST_FFT_BANDWIDTH] = 25;
    // Counting up to the three flags together passes through each combination of them.
    for (int mode = 0; mode <= (DWORD_INPUT | TWO_RF_CHANNELS | IQ_DATA); ++mode) {
        set_input(mode, 12000);
        const auto row = fft1_versions(fft1mode());
        // The parameter takes the slot in the row, but the expectations need the version found
        // there. The loop ends at the first slot that wants a GPU.
        for (int slot = 0; slot < std::ssize(row) && fft_versions[row[slot]].gpu == FftGpu::NONE; ++slot)
            for (const int shift : {0, 2, -3}) {
                genparm[GP_FIRST_FORWARD_FFT_VERSION] = slot;
                ui.sample_shift = shift;
                ASSERT_TRUE(build());
                fill_input_with_noise();
                // Frame 5 makes a segment reach back across the start of the ring if its lead is
                // longer than five frames.
                for (const int frame : {5, 5001})
                    expect_blocks_match_their_segments(row[slot], frame);
            }
    }
}

// Leaves room for an image: a share of 0.036 raises the peak to about 31100, still under 32767.
constexpr double AMPLITUDE = 30000;

/// `image` is the share that a faulty receiver puts on the opposite frequency.
void transform_tone(double hz, ComplexDouble image = 0) {
    const auto samples = timf1_short();
    for (std::size_t frame = 0; frame < samples.size() / 2; ++frame) {
        const ComplexDouble tone =
            std::polar(AMPLITUDE, 2 * std::numbers::pi * hz * frame / ui.rx_ad_speed + 1);
        const ComplexDouble value = tone + image * std::conj(tone);
        samples[2 * frame] = static_cast<std::int16_t>(std::lround(value.real()));
        samples[2 * frame + 1] = static_cast<std::int16_t>(std::lround(value.imag()));
    }
    run_fft1(4 * fft1_size, 0);
}

double level_db(int bin) {
    // A sine-squared window scaled to unit mean power has a mean of 0.5 / sqrt(3 / 8) = sqrt(2 /
    // 3), which is the level of a tone on a bin centre.
    return 20 * std::log10(std::abs(fft1_transform(0)[bin]) / (std::sqrt(2 / 3.0) * fft1_size * AMPLITUDE));
}

TEST_F(FirstFft, AToneHasItsPlaceItsLevelAndLittleLeakage) {
    ASSERT_TRUE(build());
    ASSERT_EQ(fft1_size, 8192);
    transform_tone(12000);
    const auto bins = fft1_transform(0);
    const auto loudest = std::ranges::max_element(bins, {}, [](Complex bin) { return std::abs(bin); });
    RecordProperty("peak_bin", int(loudest - bins.begin()));
    RecordProperty("peak_db_against_0_816_n_a", std::to_string(level_db(5120)));
    EXPECT_NEAR(level_db(5120), 0, 0.01);
    // Copied now, because the next run writes block 0 again.
    const Complex upright = fft1_transform(0)[5120];
    passband_direction = -1;
    transform_tone(12000);
    // Reversal mirrors the bins about 4096, so 5120 goes to 8192 - 5120 = 3072, and swaps the two
    // parts.
    EXPECT_EQ(fft1_transform(0)[3072], Complex(upright.imag(), upright.real()));
    passband_direction = 1;

    transform_tone(12000 + fft1_hz_per_bin / 2);
    EXPECT_NEAR(level_db(5120), -1.42, 0.01);
    double leakage = -INFINITY;
    // Leaves out bins 5111 to 5130, the ten on either side of the tone at 5120.5.
    for (int bin = 0; bin < fft1_size; ++bin)
        if (std::abs(bin - 5120.5) >= 10)
            leakage = std::max(leakage, level_db(bin));
    RecordProperty("half_bin_db", std::to_string(level_db(5120)));
    RecordProperty("leakage_beyond_10_bins_db", std::to_string(leakage));
    EXPECT_LT(leakage, -70);
}

TEST_F(FirstFft, TheIqCorrectionCancelsTheImageOnEitherSide) {
    constexpr ComplexDouble IMAGE(0.02, -0.03);
    ASSERT_TRUE(build());
    calib_flags = CALIB_IQ;
    fft1_iqcorr[5120] =
        Complex(std::conj(IMAGE)); // the bins are conjugated, but the lower half's factors are not
    fft1_iqcorr[3072] = Complex(IMAGE);
    transform_tone(12000, IMAGE);
    // Uncorrected, the image would stand at 20 log10(0.036), about -29 dB.
    EXPECT_LT(level_db(3072), -90);
    transform_tone(-12000, IMAGE);
    EXPECT_LT(level_db(5120), -90);
}

TEST_F(FirstFft, RealInputIsMirroredAndTheSecondChannelTurned) {
    set_input(TWO_RF_CHANNELS, 12000);
    for (const int slot : {0, 1}) {
        genparm[GP_FIRST_FORWARD_FFT_VERSION] = slot;
        ASSERT_TRUE(build());
        fill_input_with_noise();
        run_fft1(0, 0);
        passband_direction = -1;
        ch2_corr_re = 0;
        ch2_corr_im = 1;
        // The same input goes to block 2, so block 0 keeps the upright result for the comparison.
        run_fft1(0, 2);
        passband_direction = ch2_corr_re = 1;
        ch2_corr_im = 0;

        for (const int channel : {0, 1}) {
            const Complex upright = channel_of(0, channel)[100];
            const Complex turn =
                channel == 1 && slot != 0 ? Complex(0, -1) : 1; // split radix corrects nothing
            // With 3 + 4i upright, reversal gives 4 + 3i, and the second channel's turn by -i
            // makes that 3 - 4i.
            EXPECT_EQ(channel_of(2, channel)[fft1_size - 100],
                      turn * Complex(upright.imag(), upright.real()));
        }
    }
}

} // namespace
} // namespace nivora::test
