#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "narrowband/baseband/measurements.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/output/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <vector>

namespace nivora {
namespace {

/// Baseband rings of `ring` samples with a carrier of one, a phase matrix `side` cells wide and four entries
/// of coherent power, put where the measurements of an SSB run look for them.
struct Baseband {
    Baseband(int ring, int side)
        : raw(ring), carrier(ring, 1.0F), coherent(ring), power(ring), amplitude(ring), matrix(side * side) {
        baseband.baseb_raw = raw;
        baseband.baseb_carrier = carrier;
        baseband.baseb_coherent = coherent;
        baseband.baseb_power = power;
        baseband.baseb_carrier_amp = amplitude;
        cg_matrix = matrix;
        cg_size = side;
        cg_power.attach(levels, 4, 1, 2);
        rx_mode = RX_MODE_SSB;
        genparm[GP_ENABLE_MORSE_DECODING] = 0;
    }

    std::vector<std::complex<float>> raw, carrier, coherent;
    std::vector<float> power, amplitude, matrix, levels = std::vector<float>(2 * 4);
};

// With a carrier of one, the coherent product is the signal itself; the matrix is 20 cells wide, and a unit
// of the output is one cell, so its edge lies at 9.98 from the middle.
TEST(PhaseMatrix, CountsEachPointAndPullsThoseBeyondTheEdgeOntoTheCircle) {
    constexpr int RING = 16;
    constexpr int SIDE = 20;
    struct Case {
        std::complex<float> signal;
        int row, column;
    };
    const Case cases[] = {
        {{3, -2}, 8, 13},     // inside
        {{9, 9}, 19, 19},     // inside the square, if not inside the circle: left where it is
        {{100, 100}, 17, 17}, // pulled in along its diagonal to 7.06, 7.06
        {{-50, 0}, 10, 0},    // pulled in to the edge
        {{0, 12}, 19, 10},    // just beyond the edge
    };
    Baseband baseband(RING, SIDE);
    std::vector<std::complex<float>>& raw = baseband.raw;
    const std::vector<float>& matrix = baseband.matrix;
    bg.agc_flag = AGC_ON;
    da_output_gain = 1.0F;
    da_max_amplitude = 20.0F;

    const SampleBlock block{RING - 2, static_cast<int>(std::size(cases)), RING - 1}; // across the ring's end
    for (int n = 0; n < block.count; ++n)
        raw[block.at(n)] = cases[n].signal;
    measure_baseband(block);

    for (const Case& one : cases)
        EXPECT_EQ(matrix[one.row * SIDE + one.column], 1) << one.signal;
    EXPECT_EQ(std::count(matrix.begin(), matrix.end(), 1.0F), block.count);
}

// Each step leaves its mean and peak power as one entry; the read-outs look back from the newest, also once
// the four entries have come round.
TEST(CoherentPower, EachStepLeavesItsMeanAndPeakAsTheNewestEntry) {
    constexpr int RING = 16;
    Baseband baseband(RING, 20);
    std::vector<std::complex<float>>& raw = baseband.raw;
    cg_power.rewind();

    for (int step = 0; step < 6; ++step) {
        const SampleBlock block{(4 * step) & (RING - 1), 4, RING - 1};
        for (int n = 0; n < block.count; ++n)
            raw[block.at(n)] = {float(step), n == 2 ? float(step) : 0.0F};
        measure_baseband(block);
        const float peak = 2.0F * step * step;
        EXPECT_EQ(cg_power.item(cg_power.written() - 1, CG_PEAK_POWER)[0], peak) << step;
        EXPECT_EQ(cg_power.item(cg_power.written() - 1, CG_MEAN_POWER)[0], (3 * step * step + peak) / 4)
            << step;
    }
    EXPECT_EQ(cg_power.item(cg_power.written() - 2, CG_PEAK_POWER)[0], 2.0F * 4 * 4);
}

} // namespace
} // namespace nivora
