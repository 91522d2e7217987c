#include "dsp/fft/schedule.h"

#include "dsp/fft/radix2.h"

#include <algorithm>

namespace nivora {
namespace {

/// Radix 8 as far as it goes, but two passes of 4 rather than one of 8 and one of 2. Where there is a pass of
/// 4, it comes first: that pass also loads, converts and weighs the samples, and with half the legs they stay
/// in registers.
std::vector<int> radices_for(int rows) {
    std::vector<int> radices;
    for (int left = rows; left > 1; left /= radices.back())
        radices.push_back(left == 16 ? 4 : std::min(left, 8));
    if (const auto four = std::find(radices.begin(), radices.end(), 4); four != radices.end())
        std::rotate(radices.begin(), four, four + 1);
    return radices;
}

FftSchedule::Pass make_pass(int rows, int radix) {
    FftSchedule::Pass pass{.rows = rows, .radix = radix};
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
    int left = rows;
    for (const int radix : radices_for(rows)) {
        passes.push_back(make_pass(left, radix));
        left /= radix;
    }

    for (int row = 0; row < rows; ++row)
        row_place.push_back(digit_reversed(row, passes));
}

} // namespace nivora
