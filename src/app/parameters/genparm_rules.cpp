/*
 * Judges whether the values in `genparm` suit the present input, mode and output device, and
 * supplies the defaults and limits that go with them. `genparm_problem` runs its tests in a fixed
 * order, because the later ones use rows as indexes that the earlier ones have bounded. The limits
 * depend on `ui`, on other rows and on the transform sizes, so `set_rx_sizes` has to run after a
 * change of rows and before limits that rest on those sizes are asked for.
 */
#include "app/parameters/genparm_rules.h"

#include "core/platform/files.h"

#include "core/base/format.h"
#include "core/params/ui.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/setup/fft_versions.h"
#include "wideband/setup/rx_sizes.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

std::string illegal_value(GenparmRow row, GenparmLimits limits) {
    return format("Illegal value for %s: %d (%d to %d)", genparm_table[row].name, genparm[row], limits.min,
                  limits.max);
}

GenparmLimits table_limits(GenparmRow row) {
    return {genparm_table[row].min, genparm_table[row].max};
}

std::string rate_problem() {
    // Relative, so that small clock differences pass at each rate: 96000 against 96010 differs by
    // 10 where about 38 is allowed, while 96000 against 96100 is refused.
    constexpr double TOLERANCE = 0.0002; // of the sum of the two rates
    const double stored = genparm[GP_AD_SPEED];
    if (std::abs(stored - ui.rx_ad_speed) <= TOLERANCE * (stored + ui.rx_ad_speed))
        return {};
    return format("Input sampling speed changed %d  (old=%d)", ui.rx_ad_speed, genparm[GP_AD_SPEED]);
}

std::string range_problem() {
    // Comes first, since the rows of a file with another check value may not mean what the table
    // says.
    if (genparm[GP_CHECK] != GENPARM_CHECK_VALUE)
        return "GENPARM version changed";
    if (!mode_decodes_morse() && genparm[GP_ENABLE_MORSE_DECODING] != 0)
        return "Mode not compatible with morse decode";
    // Stops before the A/D speed and the check value. Their table limits are both 0, so testing
    // them here would refuse real values.
    for (int number = 0; number < GENPARM_SETTINGS; ++number) {
        const auto row = static_cast<GenparmRow>(number);
        if (genparm[row] < genparm_table[row].min || genparm[row] > genparm_table[row].max)
            return illegal_value(row, table_limits(row));
    }
    return {};
}

/// `row` holds a slot of `selector`.
std::string version_problem(GenparmRow row, std::span<const int> selector, const char* no_such_slot) {
    // The table's maximum is the same for all inputs, but the number of slots is not. With three
    // slots, 0 to 2 pass and 3 is refused although the table may allow it. Negative values must
    // have been refused by `range_problem` before this, as the row is used as an index next.
    if (genparm[row] >= std::ssize(selector))
        return no_such_slot;
    // Two steps: the row gives a slot of the selector, and the slot gives the index into
    // `fft_versions`.
    const FftVersion& version = fft_versions[selector[genparm[row]]];
    if (version.gpu == FftGpu::OPENCL)
        return "Parameters say use OpenCL and clFFT - not supported by computer!";
    if (version.gpu == FftGpu::CUDA)
        return "Parameters say use CUDA - not supported by computer!";
    return {};
}

std::string first_fft_problem() {
    return version_problem(GP_FIRST_FORWARD_FFT_VERSION, fft1_versions(fft1mode()),
                           "FFT1 version incompatible with A/D mode");
}

std::string second_fft_problem() {
    // With the second FFT off, its rows may hold versions that do not fit the input; they are not
    // a reason to refuse the set.
    if (!second_fft_enabled())
        return {};
    for (std::string problem :
         {version_problem(GP_FIRST_BACKWARD_FFT_VERSION, fft1_back_versions(ui.rx_rf_channels),
                          "Backwards FFT1 version incompatible with no of channels"),
          version_problem(GP_SECOND_FORWARD_FFT_VERSION, fft2_versions(ui.rx_rf_channels),
                          "FFT2 version incompatible with no of channels")})
        if (!problem.empty())
            return problem;
    // The two maxima below come from `fft1_n` and `fft2_n`, which must first be brought into line
    // with the values under test. The lower bounds need no test here, as `range_problem` has
    // applied the table's.
    set_rx_sizes();
    if (genparm[GP_FIRST_BACKWARD_FFT_ATT_N] > max_backward_fft_att())
        return illegal_value(GP_FIRST_BACKWARD_FFT_ATT_N, genparm_limits(GP_FIRST_BACKWARD_FFT_ATT_N));
    if (genparm[GP_SECOND_FORWARD_FFT_ATT_N] > max_second_fft_att())
        return illegal_value(GP_SECOND_FORWARD_FFT_ATT_N, genparm_limits(GP_SECOND_FORWARD_FFT_ATT_N));
    return {};
}

std::string output_rate_problem() {
    const int rate = genparm[GP_OUTPUT_SAMPLING_SPEED];
    if (rate >= ui.rx_min_da_speed && rate <= ui.rx_max_da_speed)
        return {};
    return format("Output sampling speed out of range %d  (%d to %d)", rate, ui.rx_min_da_speed,
                  ui.rx_max_da_speed);
}

/// The defaults are meant for 96 kHz of I/Q bandwidth (192 kHz of real input). The first FFT keeps its
/// bandwidth in Hz, so each halving of the rate halves its size: one step less of reduction keeps the
/// narrow band as wide as at the rate the defaults are meant for.
int mixer_reduction_change() {
    // I/Q input at 192000 gives 2.0 and a change of +1; at 48000 it gives 0.5 and a change of -1.
    double relative_bandwidth = ui.rx_ad_speed / ((ui.rx_input_mode & IQ_DATA) != 0 ? 96000.0 : 192000.0);
    int change = 0;
    // The first loop leaves a value above 0.75 whenever it has halved, so the second cannot undo
    // its steps.
    for (; relative_bandwidth > 1.5; relative_bandwidth /= 2)
        ++change;
    // The test against 0 ends the loop for a rate of 0, which doubling would never bring up to
    // 0.7.
    for (; relative_bandwidth < 0.7 && relative_bandwidth > 0; relative_bandwidth *= 2)
        --change;
    return change;
}

// Gives -1 for an empty selector; `genparm_limits` then falls back on the table.
int last_slot(std::span<const int> selector) {
    return static_cast<int>(selector.size()) - 1;
}

// The result may be empty or wider than the table allows; only `genparm_limits` should use it, as
// it sorts those cases out.
GenparmLimits narrowed_limits(GenparmRow row) {
    constexpr int BINS_PER_SPUR = 7;
    const int min = genparm_table[row].min;
    const bool second = second_fft_enabled();
    switch (row) {
    case GP_FIRST_FORWARD_FFT_VERSION: return {min, last_slot(fft1_versions(fft1mode()))};
    case GP_FIRST_BACKWARD_FFT_VERSION: return {min, last_slot(fft1_back_versions(ui.rx_rf_channels))};
    case GP_FIRST_BACKWARD_FFT_ATT_N: return {min, max_backward_fft_att()};
    case GP_SECOND_FORWARD_FFT_VERSION: return {min, last_slot(fft2_versions(ui.rx_rf_channels))};
    case GP_SECOND_FORWARD_FFT_ATT_N: return {min, max_second_fft_att()};
    // No spurs can be asked for while AFC is off. Otherwise a transform size of 8192 allows 2 *
    // 8192 / 7 = 2340.
    case GP_MAX_NO_OF_SPURS:
        return {min, genparm[GP_ENABLE_AFC_SPUR_DECODE] == 0
                         ? 0
                         : 2 * (second ? fft2_size : fft1_size) / BINS_PER_SPUR};
    // A storage time of 5 s gives 25, that is 2.5 s.
    case GP_SPUR_TIMECONSTANT: // half the storage time, in tenths of a second
        return {min, 5 * genparm[second ? GP_SECOND_FFT_STORAGE_TIME : GP_FIRST_FFT_STORAGE_TIME]};
    case GP_FIRST_MIXER_BANDWIDTH_REDUCTION: return {min, (second ? fft2_n : fft1_n) - 3};
    case GP_OUTPUT_SAMPLING_SPEED: return {ui.rx_min_da_speed, ui.rx_max_da_speed};
    default: return table_limits(row);
    }
}

} // namespace

// One entry for each row, in the table's order: `file_problem` uses the number of a bad line as an
// index into the table. The entries point into `genparm` itself, so no copying back is needed
// after a read.
std::vector<Parameter> genparm_parameters() {
    std::vector<Parameter> parameters;
    for (int row = 0; row < GENPARM_ROWS; ++row)
        parameters.push_back({genparm_table[row].name, &genparm[row], {}});
    return parameters;
}

std::string file_problem(ParFileResult result, const std::string& path) {
    const std::string where = format(" Data error in file %s", path.c_str());
    switch (result.fault) {
    case ParFileResult::MISSING: return format("%s file missing", path.c_str());
    case ParFileResult::UNREADABLE:
        return format("%s could not be read: %s. It is left as it is; this run uses the defaults",
                      path.c_str(), error_text(result.error).c_str());
    case ParFileResult::TOO_LARGE: return "Excessive file size" + where;
    case ParFileResult::PREMATURE_END: return "Premature end of file" + where;
    case ParFileResult::BAD_LINE: return format("Error: %s  ", genparm_table[result.line].name) + where;
    case ParFileResult::NONE: break;
    }
    return {};
}

std::string genparm_problem() {
    // `range_problem` must stay ahead of the FFT tests, which index with the rows it has bounded.
    // The first problem found is the one reported.
    for (const auto test :
         {rate_problem, range_problem, first_fft_problem, second_fft_problem, output_rate_problem})
        if (std::string problem = test(); !problem.empty())
            return problem;
    return {};
}

// Leaves the check value alone; `edit_genparm` sets that after the screens.
void set_genparm_defaults() {
    for (int row = 0; row < GENPARM_SETTINGS; ++row)
        genparm[row] = genparm_table[row].defaults[rx_mode];
    genparm[GP_AD_SPEED] = ui.rx_ad_speed;

    // Not stored yet, as the sum can leave the permitted range: the AM default of 2 with I/Q input
    // at 12000 gives 2 - 3 = -1, which the clamp below raises to 0.
    const int reduction = genparm[GP_FIRST_MIXER_BANDWIDTH_REDUCTION] + mixer_reduction_change();
    set_rx_sizes();
    const GenparmLimits limits = genparm_limits(GP_FIRST_MIXER_BANDWIDTH_REDUCTION);
    genparm[GP_FIRST_MIXER_BANDWIDTH_REDUCTION] = std::clamp(reduction, limits.min, limits.max);
}

GenparmLimits genparm_limits(GenparmRow row) {
    const GenparmLimits table = table_limits(row);
    const GenparmLimits narrowed = narrowed_limits(row);
    // Narrowed limits count only if they are in order and lie inside the table's. A storage time
    // of 60 s would allow a spur time constant of 300, so the table's 1 to 200 is used; a storage
    // time of 0 would put the maximum below the minimum, with the same outcome. So min never
    // exceeds max here, which `std::clamp` and the screens rely on.
    return table.min <= narrowed.min && narrowed.min <= narrowed.max && narrowed.max <= table.max ? narrowed
                                                                                                  : table;
}

int max_backward_fft_att() {
    // Clearing the lowest bit rounds down to an even number: 13 gives 9 and then 8.
    return (fft1_n - 4) & ~1;
}

int max_second_fft_att() {
    return fft2_n - 2;
}

void fit_output_channels() {
    constexpr int STEREO_BIT = 2;
    int& mode = genparm[GP_DEFAULT_OUTPUT_MODE];
    const int wanted = (mode & STEREO_BIT) != 0 ? 2 : 1;
    // The device's maximum is applied last and wins. Mono on a device with at least two channels
    // becomes stereo, and stereo on a one-channel device becomes mono.
    const int channels = std::min(std::max(wanted, ui.rx_min_da_channels), ui.rx_max_da_channels);
    // Only the stereo bit changes: mode 1 becomes 3 when two channels are needed, and the other
    // bits stay.
    mode = (mode & ~STEREO_BIT) | (channels >= 2 ? STEREO_BIT : 0);
}

} // namespace nivora
