#include "dsp/fft/schedule.h"

#include "dsp/fft/radix2.h"

namespace nivora {
namespace {

/// Radix 8 as far as it goes, but two passes of 4 rather than one of 8 and one of 2.
int radix_for(int rows) {
    return rows == 16 ? 4 : std::min(rows, 8);
}

FftSchedule::Pass make_pass(int rows) {
    FftSchedule::Pass pass{.rows = rows, .radix = radix_for(rows)};
    for (int butterfly = 0; butterfly < rows / pass.radix; ++butterfly)
        for (int leg = 1; leg < pass.radix; ++leg)
            pass.twiddles.push_back(twiddle<float>(butterfly * leg, rows));
    return pass;
}

int digit_reversed(int row, const std::vector<FftSchedule::Pass>& passes) {
    int place = 0;
    for (const auto& pass : passes) {
        place += row % pass.radix * (pass.rows / pass.radix);
        row /= pass.radix;
    }
    return place;
}

/// For each row a vector of real parts and one of imaginary parts: the twiddles of row * `spacing` and each
/// lane.
AlignedVector<float> lane_twiddles(int rows, int spacing, int lanes, int size) {
    AlignedVector<float> twiddles(2 * std::size_t(rows) * lanes);
    for (int row = 0; row < rows; ++row) {
        for (int lane = 0; lane < lanes; ++lane) {
            const Complex factor = twiddle<float>(static_cast<long long>(row) * spacing * lane, size);
            twiddles[2 * row * lanes + lane] = factor.real();
            twiddles[(2 * row + 1) * lanes + lane] = factor.imag();
        }
    }
    return twiddles;
}

} // namespace

FftSchedule::FftSchedule(int size, int lanes)
    : rows(size / lanes), row_twiddles(lane_twiddles(rows, 1, lanes, size)),
      group_twiddles(lane_twiddles(rows / lanes, lanes, lanes, size)),
      step_twiddles(lane_twiddles(lanes, 1, lanes, size)) {
    for (int left = rows; left > 1; left /= passes.back().radix)
        passes.push_back(make_pass(left));

    for (int row = 0; row < rows; ++row)
        row_place.push_back(digit_reversed(row, passes));
}

} // namespace nivora
