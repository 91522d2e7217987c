/*
 * Tests the peak interpolation, the least-squares fits and the resizing of responses against
 * values worked out independently. The fits take a basis stored row after row, one row a term, and
 * return 0 or, on refusal, -1 with the coefficients untouched.
 */
#include "core/threads/kill.h"
#include "dsp/fits.h"
#include "dsp/response_resizing.h"

#include <gmock/gmock.h>

#include <cmath>

namespace nivora {
namespace {

TEST(ParabolicPeak, FindsTheMaximumOrTheHigherEnd) {
    // Positions count from the middle value. For 2, 3, 1 the top lies 1/6 to the left, and for 0,
    // 1, 1.5 it would lie at 1.5 and is held at 1. The values 3, 1, 2 have no maximum between
    // them, so the higher end at -1 is taken.
    const struct {
        float left, middle, right, amplitude, position;
    } cases[] = {{1, 2, 1, 2, 0},
                 {1, 1, 1, 1, 1},
                 {3, 1, 2, 3, -1},
                 {2, 3, 1, 3 + 1 / 12.F, -1 / 6.F},
                 {0, 1, 1.5, 2.125, 1}};
    for (const auto& [left, middle, right, amplitude, position] : cases) {
        EXPECT_FLOAT_EQ(parabolic_peak(left, middle, right).amplitude, amplitude);
        EXPECT_FLOAT_EQ(parabolic_peak(left, middle, right).position, position);
    }
}

/// Powers of t from -2 to 2, scaled to lengths that differ by eight decades.
std::vector<float> unequal_basis() {
    std::vector<float> basis;
    int power = 0;
    for (const double scale : {1e-3, 1e4, 1.0, 1e-4, 1e2}) {
        for (int point = 0; point < 41; ++point)
            basis.push_back(static_cast<float>(scale * std::pow(point / 10.0 - 2, power)));
        ++power;
    }
    return basis;
}

TEST(LeastSquares, AgreesWithNumpyOnVeryUnequalRows) {
    // A row's scale divides its coefficient: the constant term of about 1.00246 becomes 1002.46
    // because its row is scaled by 1e-3.
    const double expected[] = {1002.46271, 9.60606387e-05, 0.487756122, 2093.03724,
                               0.00050242222}; // numpy.linalg.lstsq
    std::vector<float> data, coef(5);
    std::vector<Complex> pairs, pair_coef(5);
    for (int point = 0; point < 41; ++point) {
        data.push_back(static_cast<float>(std::exp(point / 10.0 - 2)));
        // The fit is linear, so each complex coefficient must be the real one times 1 - 2i.
        pairs.push_back(data.back() * Complex(1, -2));
    }
    auto basis = unequal_basis();
    ASSERT_EQ(lsq_fit_real(basis, data, coef), 0);
    // Built again, so that nothing the first fit did to the basis can count in the second.
    basis = unequal_basis();
    ASSERT_EQ(lsq_fit_pairs(basis, pairs, pair_coef), 0);
    for (int term = 0; term < 5; ++term) {
        EXPECT_NEAR(coef[term] / expected[term], 1, 1e-5) << term;
        EXPECT_NEAR(std::abs(ComplexDouble(pair_coef[term]) / expected[term] - ComplexDouble(1, -2)), 0, 2e-5)
            << term;
    }
}

TEST(LeastSquares, RefusesWhatHasNoSingleAnswer) {
    // A basis of zeros, one whose second row is three times the first, and one with a NaN.
    const std::vector<float> bases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0}, {.1F, .2F, .3F, .7F, .3F, .6F, .9F, 2.1F}, {1, 2, 3, 4, 1, 1, NAN, 1}};
    for (std::vector<float> basis : bases) {
        std::vector<float> data{1, 2, 4, 8}, coef{7, 7};
        EXPECT_EQ(lsq_fit_real(basis, data, coef), -1);
        EXPECT_THAT(coef, testing::Each(7));
    }
    std::vector<float> basis(26 * 30, 1), data(30), coef(26);
    EXPECT_EQ(lsq_fit_real(basis, data, coef), -1);
    EXPECT_EQ(nvrerr_code, 1051);
}

TEST(ResampleFloats, KeepsEveryValueInItsPlace) {
    const auto resampled = [](std::vector<float> in, int count) {
        // NaN shows up any value that is left unwritten.
        std::vector<float> out(count, NAN);
        resample_floats(in, out);
        return out;
    };
    // The first value comes out as 0 even when the length stays the same.
    EXPECT_THAT(resampled({9, 1, 2, 3}, 4), testing::ElementsAre(0, 1, 2, 3));
    EXPECT_THAT(resampled({0, 1, 2, 3, 4, 5, 6, 7}, 4), testing::ElementsAre(0, 1.5, 3.5, 5.5));
    // Beyond the last input value the curve runs down to zero: 8, 4, 0.
    EXPECT_THAT(resampled({2, 4, 8}, 7), testing::ElementsAre(0, 4, 6, 8, 4, 0, 0));
}

} // namespace
} // namespace nivora
