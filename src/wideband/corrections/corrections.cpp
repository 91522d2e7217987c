/*
 * Installs the filter and I/Q corrections that the first FFT works with, or neutral ones in their
 * place. A full frequency response is turned into an impulse response and then takes the same path
 * as a reduced set: resize, trim, normalise, scale. Factors, desired response and direction are
 * replaced under LOCK_WG_SPECTRUM, which encode_installed_filter_block also takes. Each change
 * clears the kept copy of the file's block, so a reader that wants to keep one sets it afterwards.
 */
#include "wideband/corrections/corrections.h"

#include "core/params/genparm.h"
#include "core/params/ui.h"
#include "core/screen/background_texts.h"
#include "core/threads/kill.h"
#include "core/threads/locks.h"
#include "dsp/response_resizing.h"
#include "wideband/calibration/iq_segments.h"
#include "wideband/corrections/correction_files.h"
#include "wideband/first_fft/bin_corrections.h"
#include "wideband/first_fft/waterfall_line.h"
#include "wideband/freq_scale.h"
#include "wideband/rings/fft1.h"
#include "wideband/setup/fft_versions.h"

#include <algorithm>
#include <numbers>

namespace nivora {
namespace {

constexpr int ERR_RESPONSE_TOO_NARROW = 1259;
constexpr int HELP_FILTERS_NOT_CALIBRATED = 370;
constexpr int HELP_IQ_NOT_CALIBRATED = 371;

/// On the bare screen, where the windows that come after leave room for it.
void warn_uncalibrated(int column, const char* text, int help) {
    if (is_newcomer())
        return;
    for (int row = 3; row <= 19; ++row)
        background_text(column, row, text, DARK_GREY, help);
}

std::span<Complex> corrections_of(int first_bin, int bins = 1) {
    return fft1_filtercorr.subspan(first_bin * ui.rx_rf_channels, bins * ui.rx_rf_channels);
}

/// Zeroes the correction outside the desired response, and tells whether a usable passband is left.
bool trim_to_desired_response() {
    // Works inwards from both ends, so zeros inside the passband are left alone. A response that
    // is zero throughout clears all factors and fails the test below.
    int first = 0;
    int end = fft1_size;
    while (first < end && fft1_desired[first] == 0)
        ++first;
    while (end > first && fft1_desired[end - 1] == 0)
        --end;
    std::ranges::fill(corrections_of(0, first), Complex{});
    std::ranges::fill(corrections_of(end, fft1_size - end), Complex{});
    // For 1024 bins the distance from first to last bin must be at least 1024 / 16 + 16 = 80.
    return end - 1 - first >= fft1_size / 16 + 16;
}

void set_flat_bin(int bin, float response) {
    fft1_desired[bin] = response;
    // Uses the current amplitude scale, so set_fft1_scale has to run first.
    std::ranges::fill(corrections_of(bin), response * fft1_amplitude_scale);
}

} // namespace

void set_fft1_scale() {
    const FftVersion& version = fft1_version();
    // Grows as the size to the power 0.6: for 1024 bins the last factor is 1/16, and the level 150
    // * 1024 / 16 = 9600.
    double level = 150.0 * fft1_size * static_cast<float>(std::pow(fft1_size, -0.4));
    if (ui.rx_input_mode & DWORD_INPUT) {
        level *= 4096;
        level *= version.family == FftFamily::SPLIT_RADIX ? 16 : 1;
        level *= ui.rx_input_mode & IQ_DATA ? 12 : 1;
        level *= version.real_pairing ? 32 : 1;
    } else {
        level *= version.real_pairing ? 2 : 1;
    }
    fft1_amplitude_scale = static_cast<float>(genparm[GP_FIRST_FFT_AMPLITUDE] / level);
}

void normalise_filtercorr(std::span<Complex> destination) {
    const int channels = ui.rx_rf_channels;
    for (int channel = 0; channel < channels; ++channel) {
        double weights = 0;
        double weighted_power = 0;
        for (int bin = 0; bin < fft1_size; ++bin) {
            const double weight = std::pow(fft1_desired[bin], 2);
            weights += weight;
            weighted_power += weight * std::norm(ComplexDouble(fft1_filtercorr[bin * channels + channel]));
        }
        // Brings the mean power, weighted by the square of the desired response, to 1 in each
        // channel. Factors of 2 throughout give a gain of 0.5. A channel without power becomes
        // zero instead of dividing by zero.
        const double gain = weighted_power > 0 ? std::sqrt(weights / weighted_power) : 0;
        // The gain is complete before this channel is written, so `destination` may be
        // fft1_filtercorr itself.
        for (int i = channel; i < fft1_size * channels; i += channels)
            destination[i] = Complex(ComplexDouble(fft1_filtercorr[i]) * gain);
    }
}

// The first FFT mirrors a spectrum by exchanging real and imaginary parts, so its correction follows suit.
void mirror_filter_correction(std::span<Complex> response, std::span<float> desired) {
    const std::size_t channels = ui.rx_rf_channels;
    // Reversing everything also swaps the channels within a bin, which the loop puts right: a0 b0
    // a1 b1 becomes b1 a1 b0 a0, then a1 b1 a0 b0.
    std::ranges::reverse(response);
    for (std::size_t bin = 0; bin < response.size(); bin += channels)
        std::ranges::reverse(response.subspan(bin, channels));
    std::ranges::transform(response, response.begin(), parts_exchanged);
    std::ranges::reverse(desired);
}

bool install_filtercorr_full(std::span<const Complex> response, std::span<const float> desired,
                             bool may_refuse) {
    // The transform works in place, hence a copy of the caller's data.
    std::vector<Complex> impulse_response(response.begin(), response.end());
    transform_filtercorr_double(impulse_response, ui.rx_rf_channels);
    return install_filtercorr_points(impulse_response, desired, may_refuse);
}

bool install_filtercorr_points(std::span<const Complex> impulse_response, std::span<const float> desired,
                               bool may_refuse) {
    // Done before the lock is taken, so that others wait only for the copying and scaling.
    const auto response =
        resize_filtercorr(impulse_response, ui.rx_rf_channels, fft1_size, Domain::FREQUENCY);
    const ScopedLock lock(LOCK_WG_SPECTRUM);
    installed_filtercorr_file.clear();
    fft1_direction = 1;
    std::ranges::copy(response, fft1_filtercorr.begin());
    resample_floats(desired, fft1_desired);
    // On failure the old factors are already gone and the new ones are not scaled. With
    // `may_refuse` the caller must deal with that; otherwise the error is raised here.
    if (!trim_to_desired_response()) {
        if (!may_refuse)
            nvrerr(ERR_RESPONSE_TOO_NARROW);
        return false;
    }

    // Must precede the scaling, which it would otherwise cancel.
    normalise_filtercorr(fft1_filtercorr);
    set_fft1_scale();
    for (Complex& factor : fft1_filtercorr)
        factor *= fft1_amplitude_scale;
    // Sums gathered with the old correction must not mix with new ones.
    std::ranges::fill(wg_power_sum, EMPTY_LINE_POWER);
    calib_flags = calib_flags | CALIB_FILTER;
    return true;
}

void filters_not_calibrated() {
    warn_uncalibrated(40, "FILTERS NOT CALIBRATED!!", HELP_FILTERS_NOT_CALIBRATED);
    const ScopedLock lock(LOCK_WG_SPECTRUM);
    installed_filtercorr_file.clear();
    calib_flags = calib_flags & ~CALIB_FILTER;
    set_fft1_scale();
    for (int bin = 0; bin < fft1_size; ++bin)
        set_flat_bin(bin, 1);

    constexpr int TAPER_BINS = 4;
    for (int from_edge = 0; from_edge < TAPER_BINS; ++from_edge) {
        // Gives 0, 0.15, 0.5 and 0.85 from the edge inwards. The upper end is tapered for every
        // input, the lower one only for I/Q data.
        const auto response =
            static_cast<float>(std::pow(std::sin(std::numbers::pi / 2 * from_edge / TAPER_BINS), 2));
        set_flat_bin(fft1_size - 1 - from_edge, response);
        if (ui.rx_input_mode & IQ_DATA)
            set_flat_bin(from_edge, response);
    }
}

void apply_iqcorr() {
    installed_iqcorr_file.clear();
    iqcal_interpolate_segments(iqcal_segment_data, ui.rx_rf_channels, fft1_iqcorr);
    calib_flags = calib_flags | CALIB_IQ;
}

void iq_not_calibrated() {
    warn_uncalibrated(10, "I/Q PHASE NOT CALIBRATED!!", HELP_IQ_NOT_CALIBRATED);
    installed_iqcorr_file.clear();
    calib_flags = calib_flags & ~CALIB_IQ;
    std::ranges::fill(fft1_iqcorr, Complex{});
    // Makes write_iqcorr_file ask before it saves these zeros.
    iq_ram_state = IQ_RAM_CLEARED;
}

} // namespace nivora
