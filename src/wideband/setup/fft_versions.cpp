/*
 * Turns the stored choices of FFT into entries of fft_versions: the input mode or the RF channel
 * count picks a selector row, and the slot in genparm picks a number from it. Nothing is cached,
 * so each call follows ui and genparm as they stand.
 */
#include "wideband/setup/fft_versions.h"

#include "core/params/genparm.h"
#include "core/params/ui.h"

namespace nivora {
namespace {

constexpr int REAL_INPUT_ROW[] = {2, 1, 3, 4};
constexpr int IQ_1CH_ROW[] = {7, 8, 6, 5, 0, 18, 19};
constexpr int IQ_2CH_ROW[] = {7, 8, 9, 6, 10, 11};
constexpr int BACK_ROWS[2][2] = {{10, 12}, {13, 14}};
constexpr int SECOND_ROWS[2][3] = {{15, 6, 17}, {15, 16, 12}};

const FftVersion& selected(std::span<const int> row, GenparmRow parameter) {
    // A negative slot turns into a huge size_t, so it falls back to slot 0 as well. Slot 2 of
    // REAL_INPUT_ROW gives version 3.
    const auto slot = static_cast<std::size_t>(genparm[parameter]);
    return fft_versions[row[slot < row.size() ? slot : 0]];
}

} // namespace

Fft1Mode fft1mode() {
    // Halving gives the enum's order only while TWO_RF_CHANNELS is 2 and IQ_DATA is 4.
    return static_cast<Fft1Mode>((ui.rx_input_mode & (TWO_RF_CHANNELS | IQ_DATA)) / 2);
}

std::span<const int> fft1_versions(Fft1Mode mode) {
    switch (mode) {
    case FFT1MODE_IQ_1CH: return IQ_1CH_ROW;
    case FFT1MODE_IQ_2CH: return IQ_2CH_ROW;
    default: return REAL_INPUT_ROW;
    }
}

std::span<const int> fft1_back_versions(int rf_channels) {
    return BACK_ROWS[rf_channels == 2];
}

std::span<const int> fft2_versions(int rf_channels) {
    return SECOND_ROWS[rf_channels == 2];
}

const FftVersion& fft1_version() {
    return selected(fft1_versions(fft1mode()), GP_FIRST_FORWARD_FFT_VERSION);
}

const FftVersion& fft1_back_version() {
    return selected(fft1_back_versions(ui.rx_rf_channels), GP_FIRST_BACKWARD_FFT_VERSION);
}

const FftVersion& fft2_version() {
    return selected(fft2_versions(ui.rx_rf_channels), GP_SECOND_FORWARD_FFT_VERSION);
}

} // namespace nivora
