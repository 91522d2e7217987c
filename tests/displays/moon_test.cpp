/*
 * Checks where the moon stands, how refraction lifts it, how polarization turns on the way, and
 * the locator arithmetic. A time becomes a sublunar point, and moon_view turns that into azimuth
 * and elevation for a station; with_refraction then corrects the elevation alone. Positions are
 * latitude then longitude, north and east positive.
 */
#include "displays/eme/moon.h"

#include "displays/common/angles.h"

#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

namespace nivora {
namespace {

TEST(Moon, AgreesWithAFullEphemeris) {
    const struct {
        std::int64_t utc;
        GeoPosition station;
        MoonView expected;
    } cases[] = {
        {1736539200, {59, 18}, {179.65, 57.30}},  // 2025-01-10 20:00
        {1899799200, {-35, 149}, {10.67, 36.40}}, // 2030-03-15 10:00
        {2231791200, {50, 0}, {142.28, 28.95}},   // 2040-09-20 22:00
    };
    for (const auto& [utc, station, expected] : cases) {
        const MoonView view = moon_view(sublunar_point(utc), station);
        // Azimuths are compared as plain numbers, so a case close to north could fail by 360
        // degrees.
        EXPECT_NEAR(view.azimuth, expected.azimuth, 0.1);
        EXPECT_NEAR(view.elevation, expected.elevation, 0.1);
    }
}

/// The elevation at which a moon at `true_elevation` is seen, by Bennett's formula, which takes the apparent
/// elevation and so has to be solved for it.
double bennett_apparent(double true_elevation) {
    // Starts from the true elevation and feeds each result back in. For 0 the lift goes 0.575,
    // 0.467, 0.485 and settles near 0.48. The formula has a pole at -4.4 degrees, so it serves
    // here only from -1 upwards.
    double apparent = true_elevation;
    for (int step = 0; step < 50; ++step)
        apparent = true_elevation + 1 / std::tan(radians(apparent + 7.31 / (apparent + 4.4))) / 60;
    return apparent;
}

TEST(Moon, RefractionLiftsTheMoonAroundTheHorizon) {
    for (const double elevation : {-1.0, 0.0, 0.5, 2.0, 10.0}) {
        const double lifted = with_refraction({0, elevation}).elevation;
        EXPECT_NEAR(lifted, bennett_apparent(elevation), 0.02) << elevation;
        std::printf("true %5.1f  shown %6.3f  Bennett %6.3f\n", elevation, lifted,
                    bennett_apparent(elevation));
    }
    EXPECT_NEAR(with_refraction({0, 0}).elevation, 0.48, 0.03);
    // The lift has gone completely at -5, and at 30, where Bennett still gives about 0.03 degree,
    // the elevation comes back unchanged.
    EXPECT_EQ(with_refraction({0, -5}).elevation, -5);
    EXPECT_EQ(with_refraction({0, 30}).elevation, 30);
}

TEST(Moon, TheShownElevationRisesSmoothlyWithTheMoonFromFiveDegreesUnderTheHorizon) {
    for (const double elevation : {-1.9, -2.1, -3.0, -5.0})
        std::printf("true %5.1f  shown %7.4f\n", elevation, with_refraction({0, elevation}).elevation);
    EXPECT_NEAR(with_refraction({0, -3}).elevation, -2.48, 0.01);
    EXPECT_NEAR(with_refraction({0, -4.999}).elevation, -4.999, 0.001);
    constexpr double STEP = 0.01;
    // Starting at -6 takes the walk across -5, where the lift sets in. A jump of 0.01 there would
    // double a step to 0.02, over the 0.014 allowed.
    double before = with_refraction({0, -6}).elevation;
    for (double elevation = -6 + STEP; elevation < 15.99; elevation += STEP) {
        const double shown = with_refraction({0, elevation}).elevation;
        // The lift changes by less than a third of a degree for each degree the moon rises.
        EXPECT_GT(shown - before, 0.6 * STEP) << elevation;
        EXPECT_LT(shown - before, 1.4 * STEP) << elevation;
        before = shown;
    }
}

TEST(Moon, GeometricRotationCountsTwice) {
    // Seen from the equator, a rising moon's north lies along the horizon; from 45 north, in the south, it is
    // up.
    const double rising = polarization_offset({90, 0}, {0, 0});
    const double culminating = polarization_offset({180, 45}, {45, 0});
    EXPECT_NEAR(rising, 0, 1e-9);
    // Only the size is checked, since +90 and -90 are the same linear polarization.
    EXPECT_NEAR(std::abs(culminating), 90, 1e-9);
    EXPECT_NEAR(polarization_offset({90, 0}, {30, 0}), 30, 1e-9);
    // Both results are the third argument plus twice the second less the first, brought into 0 to
    // 180: 10 + 60 = 70, and 10 - 60 = -50, which becomes 130.
    EXPECT_EQ(tx_polarization(0, 30, 10), 70);
    EXPECT_EQ(tx_polarization(30, 0, 10), 130);
}

TEST(Locator, TypedTextIsCompletedAndCorrected) {
    // A bad pair also resets the pairs after it: ZZ99zz is held to RR and loses its valid 99 to
    // 44aa, and JO6x keeps only JO. If just the last pair is absent or out of range, it becomes
    // ll, the middle of the square.
    const std::pair<const char*, const char*> cases[] = {{"jo65", "JO65ll"},   {"fn20LM", "FN20lm"},
                                                         {"ZZ99zz", "RR44aa"}, {"JO6x", "JO44aa"},
                                                         {"", "AA44aa"},       {"JO65az", "JO65ll"}};
    for (const auto& [typed, corrected] : cases)
        EXPECT_EQ(correct_locator(typed), corrected);
}

TEST(Locator, PositionsAtTheEdgesStayOnTheMap) {
    EXPECT_EQ(locator_from_lonlat({59, 18}), "JO99aa");
    // Latitude 90 would work out as (90 + 90) / 10 = 18, a letter past R, so the upper edges count
    // as part of the last subsquare.
    EXPECT_EQ(locator_from_lonlat({90, 180}), "RR99xx");
    EXPECT_EQ(locator_from_lonlat({-90, -180}), "AA00aa");
}

TEST(Locator, GreatCircle) {
    const Path path = great_circle(lonlat_from_locator("JO99aa"), lonlat_from_locator("FN20ll"));
    EXPECT_EQ(static_cast<int>(path.km), 6402);
    EXPECT_EQ(static_cast<int>(path.bearing), 295);
    // Due north is given as 360, not 0.
    EXPECT_EQ(great_circle({10, 20}, {30, 20}).bearing, 360);
    // These points are some 1.6 km apart, yet so short a path counts as exactly 0.
    EXPECT_EQ(great_circle({10, 20}, {10.01, 20.01}).km, 0);
}

} // namespace
} // namespace nivora
