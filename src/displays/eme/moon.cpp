/*
 * Finds the moon from the time alone and then what a station sees of it. sublunar_point() sums two
 * series for the ecliptic longitude and latitude, tilts the result onto the equator and takes off
 * the sidereal time, which leaves the place under the moon. moon_view() turns that place into
 * azimuth and elevation for one station, and from two such views the polarization functions derive
 * the angle to transmit with. The series work in radians, the public functions take and return
 * degrees. No state is kept between calls.
 */
#include "displays/eme/moon.h"

#include "core/base/saturate.h"
#include "displays/common/angles.h"

#include <cmath>
#include <span>

namespace nivora {
namespace {

constexpr double TURN = 2 * std::numbers::pi;
constexpr double ARCSECOND = radians(1.0 / 3600);
// A double, so that dividing whole seconds by it keeps the fraction of the day.
constexpr double DAY_SECONDS = 86400;

/// 2000-01-01 12:00 UTC, from which the series count their days.
constexpr std::int64_t EPOCH = 946728000;

/// The mean angles of the orbits, radians.
struct Orbit {
    double anomaly;
    double latitude_argument;
    double elongation;
    double sun_anomaly;
    double node;
};

/// amplitude x sin(a sum of whole multiples of the angles of Orbit, in their order)
struct Term {
    int arcseconds;
    // {-4586, 1, 0, -2, 0, 0} stands for -4586 arcseconds x sin(anomaly - 2 x elongation).
    // sum_series() relies on this order of the factors.
    int anomaly, latitude_argument, elongation, sun_anomaly, node;
};

// Sorted by falling amplitude, from 22640 arcseconds, or 6.3 degrees, down to 2.
constexpr Term LONGITUDE_TERMS[] = {
    {22640, 1, 0, 0, 0, 0}, {-4586, 1, 0, -2, 0, 0}, {2370, 0, 0, 2, 0, 0},  {769, 2, 0, 0, 0, 0},
    {-668, 0, 0, 0, 1, 0},  {-412, 0, 2, 0, 0, 0},   {-212, 2, 0, -2, 0, 0}, {-206, 1, 0, -2, 1, 0},
    {192, 1, 0, 2, 0, 0},   {165, 0, 0, 2, -1, 0},   {148, 1, 0, 0, -1, 0},  {-125, 0, 0, 1, 0, 0},
    {-110, 1, 0, 0, 1, 0},  {-55, 0, 2, -2, 0, 0},   {-45, 1, 2, 0, 0, 0},   {40, 1, -2, 0, 0, 0},
    {-38, 1, 0, -4, 0, 0},  {36, 3, 0, 0, 0, 0},     {-31, 2, 0, -4, 0, 0},  {28, 1, 0, -2, -1, 0},
    {-24, 0, 0, 2, 1, 0},   {19, 1, 0, -1, 0, 0},    {18, 0, 0, 1, 1, 0},    {15, 1, 0, 2, -1, 0},
    {14, 0, 0, 4, 0, 0},    {14, 2, 0, 2, 0, 0},     {-13, 3, 0, -2, 0, 0},  {10, 2, 0, 0, -1, 0},
    {9, 1, -2, -2, 0, 0},   {-9, 2, 0, -2, 1, 0},    {8, 0, 0, 2, -2, 0},    {-8, 1, 0, 1, 0, 0},
    {-8, 2, 0, 0, 1, 0},    {7, 0, 0, 0, 0, 1},      {-7, 0, 0, 0, 2, 0},    {-7, 1, 0, -2, 2, 0},
    {-6, 1, -2, 2, 0, 0},   {-6, 0, 2, 2, 0, 0},     {-4, 1, 0, -4, 1, 0},   {-4, 2, 2, 0, 0, 0},
    {3, 1, 0, -2, -2, 0},   {3, 1, 0, 0, -2, 0},     {3, 1, 0, -3, 0, 0},    {-3, 1, 0, 2, 1, 0},
    {-3, 2, 0, -4, 1, 0},   {2, 1, 0, 4, 0, 0},      {2, 4, 0, 0, 0, 0},     {2, 0, 0, 4, -1, 0},
    {2, 2, 0, -1, 0, 0},    {-2, 2, 0, -2, -1, 0},   {-2, 0, 2, -2, 1, 0},
};

// The first term, 18461 arcseconds or 5.1 degrees, is the tilt of the moon's orbit against the
// ecliptic.
constexpr Term LATITUDE_TERMS[] = {
    {18461, 0, 1, 0, 0, 0},  {1010, 1, 1, 0, 0, 0},  {1000, 1, -1, 0, 0, 0}, {-624, 0, 1, -2, 0, 0},
    {-199, 1, -1, -2, 0, 0}, {-167, 1, 1, -2, 0, 0}, {117, 0, 1, 2, 0, 0},   {62, 2, 1, 0, 0, 0},
    {33, 1, -1, 2, 0, 0},    {32, 2, -1, 0, 0, 0},   {-30, 0, 1, -2, 1, 0},  {-16, 2, 1, -2, 0, 0},
    {15, 1, 1, 2, 0, 0},     {12, 0, 1, -2, -1, 0},  {-9, 1, -1, -2, 1, 0},  {8, 0, 1, 2, -1, 0},
    {-8, 0, 1, 0, 0, 1},     {7, 1, 1, 0, -1, 0},    {-7, 1, 1, -2, 1, 0},   {-7, 1, 1, -4, 0, 0},
    {6, 1, -1, 0, -1, 0},    {-6, 0, 1, 0, 1, 0},    {-6, 0, 3, 0, 0, 0},    {5, 0, 1, -1, 0, 0},
    {5, 0, 1, 0, -1, 0},     {-5, 0, 1, 1, 0, 0},    {-5, 1, 1, 0, 1, 0},    {-5, 1, -1, 0, 1, 0},
    {4, 3, 1, 0, 0, 0},      {-4, 0, 1, -4, 0, 0},   {3, 1, -3, 0, 0, 0},    {-3, 1, -1, -4, 0, 0},
    {2, 2, -1, 2, 0, 0},     {2, 1, -1, 2, -1, 0},   {2, 2, -1, -2, 0, 0},   {2, 3, -1, 0, 0, 0},
    {-2, 2, -1, -4, 0, 0},   {-2, 0, 3, -2, 0, 0},
};

// Whole turns are dropped before the scaling, which keeps the angle small however many days have
// passed. Before the epoch the result can be negative, which does no harm in sines and cosines.
double mean_angle(double turns_at_epoch, double turns_per_day, double days) {
    return TURN * std::fmod(turns_at_epoch + turns_per_day * days, 1);
}

Orbit orbit_at(double days) {
    return {.anomaly = mean_angle(0.374897, 0.03629164709, days),
            .latitude_argument = mean_angle(0.259091, 0.0367481952, days),
            .elongation = mean_angle(0.827362, 0.03386319198, days),
            .sun_anomaly = mean_angle(0.993126, 0.0027377785, days),
            .node = mean_angle(0.347343, -0.00014709391, days)};
}

double sum_series(std::span<const Term> terms, const Orbit& orbit) {
    double sum = 0;
    for (const Term& term : terms)
        sum += term.arcseconds *
               std::sin(term.anomaly * orbit.anomaly + term.latitude_argument * orbit.latitude_argument +
                        term.elongation * orbit.elongation + term.sun_anomaly * orbit.sun_anomaly +
                        term.node * orbit.node);
    // The amplitudes are summed in arcseconds and converted once, at the end.
    return sum * ARCSECOND;
}

/// What the pull of Venus adds to the longitude.
double venus_term(const Orbit& orbit, double days) {
    const double sun_longitude = mean_angle(0.779072, 0.00273790931, days);
    const double venus_anomaly = mean_angle(0.505498, 0.00445046867, days);
    const double angle = orbit.anomaly + 16 * sun_longitude - 18 * venus_anomaly;
    // Counts 4 at the epoch and grows by 4 a century. At the epoch the term is therefore -7 sin +
    // 13 cos, in arcseconds.
    const double secular = 4 * (1 + days / 36525);
    return ((secular - 11) * std::sin(angle) + (secular + 9) * std::cos(angle)) * ARCSECOND;
}

/// At Greenwich, radians.
double sidereal_time(std::int64_t utc_seconds) {
    constexpr double DAYS_BEFORE_1970 = 7305; // the formula counts from 1950
    const double days = utc_seconds / DAY_SECONDS + DAYS_BEFORE_1970;
    const double whole_days = std::floor(days);
    // In a whole day sidereal time gains 0.0657 hours on top of a full turn. The 24 hours are left
    // out for whole days, since fmod would drop them anyway, but the part of the day that has
    // passed needs the full rate.
    const double mean_hours = 6.67170278 + whole_days * 0.0657098232 + (days - whole_days) * 24.0657098232;
    // At most 0.00029 hours, about one second of time.
    const double nutation_hours = 0.00029 * std::sin(0.211417 - 0.00092422 * days);
    return std::fmod(mean_hours + nutation_hours, 24) * TURN / 24;
}

} // namespace

GeoPosition sublunar_point(std::int64_t utc_seconds) {
    // Sine and cosine of one angle, about 23.44 degrees, so they can only be changed together.
    constexpr double SIN_OBLIQUITY = 0.397821;
    constexpr double COS_OBLIQUITY = 0.917463;
    const double days = (utc_seconds - EPOCH) / DAY_SECONDS;
    const Orbit orbit = orbit_at(days);
    const double longitude = mean_angle(0.606434, 0.03660110129, days) + sum_series(LONGITUDE_TERMS, orbit) +
                             venus_term(orbit, days);
    const double latitude = sum_series(LATITUDE_TERMS, orbit);

    // Tilt the ecliptic onto the equator.
    const double x = std::cos(latitude) * std::cos(longitude);
    const double y = std::cos(latitude) * std::sin(longitude);
    const double z = std::sin(latitude);
    // The declination is at once the latitude of the place under the moon.
    const double declination = std::asin(z * COS_OBLIQUITY + y * SIN_OBLIQUITY);
    const double right_ascension = std::atan2(y * COS_OBLIQUITY - z * SIN_OBLIQUITY, x);
    // Right ascension less sidereal time can fall beyond half a turn; the remainder brings the
    // longitude back to between -180 and 180 degrees.
    return {.latitude = degrees(declination),
            .longitude = degrees(std::remainder(right_ascension - sidereal_time(utc_seconds), TURN))};
}

MoonView moon_view(GeoPosition sublunar, GeoPosition station) {
    // Sets the parallax. With the moon level as seen from the centre of the earth, `up` is 0 and 1
    // / 60.4 = 0.0166 is taken off, which puts it 0.95 degrees under the station's horizon.
    constexpr double MOON_DISTANCE_IN_EARTH_RADII = 60.4;
    const auto [east, north, up] = direction_from_centre(station, sublunar);
    const double azimuth = degrees(std::atan2(east, north));
    // The station stands one radius above the centre of the earth.
    const double elevation = std::atan2(up - 1 / MOON_DISTANCE_IN_EARTH_RADII, std::hypot(east, north));
    // atan2 gives -180 to 180, so a moon in the west comes out negative: -90 becomes 270.
    return {azimuth < 0 ? azimuth + 360 : azimuth, degrees(elevation)};
}

MoonView with_refraction(MoonView view) {
    // Saemundsson's formula, which takes the true elevation, at a pressure of 1010 hPa and 10 C. Above 16
    // degrees the lift is below a tenth of a degree. Under the horizon it is greatest near -1.9 degrees and
    // falls to nothing at -5, so that what is shown rises smoothly with the moon; further down the formula
    // turns negative and has no meaning.
    constexpr double NEGLIGIBLE_ABOVE = 16;
    constexpr double HIDDEN_BELOW = -5;
    // The lower limit also keeps the formula away from -5.11, where its inner divisor would be
    // zero.
    if (view.elevation > HIDDEN_BELOW && view.elevation < NEGLIGIBLE_ABOVE) {
        // At elevation 0 this is 1.02 / tan(2.016 degrees) = 29 arcminutes, so the moon is shown
        // at 0.48 degrees.
        const double arcminutes = 1.02 / std::tan(radians(view.elevation + 10.3 / (view.elevation + 5.11)));
        view.elevation += arcminutes / 60;
    }
    return view;
}

double polarization_offset(MoonView view, GeoPosition station) {
    const double latitude = radians(station.latitude);
    const double azimuth = radians(view.azimuth);
    const double elevation = radians(view.elevation);
    // The two values are the parts of the earth's axis across the line of sight, one upright and
    // one level. On the equator with the moon rising due east, the axis lies in the horizon: the
    // upright part is 0 and so is the angle.
    const double vertical = std::sin(latitude) * std::cos(elevation) -
                            std::cos(latitude) * std::cos(azimuth) * std::sin(elevation);
    const double horizontal = std::cos(latitude) * std::sin(azimuth);
    // A plane of polarization has no front or back, so half turns are dropped: 170 degrees becomes
    // -10.
    return std::remainder(degrees(std::atan2(vertical, horizontal)), 180);
}

int tx_polarization(double own_offset, double dx_offset, double rx_angle) {
    // With offsets of 40 here and -30 at the DX, and a signal arriving at 20, this is 2 * -70 + 20
    // = -120, which the loops turn into 60. Limiting the value to 16 bits keeps the loops short
    // even for a wild `rx_angle`. Both 0 and 180 can come out, and they mean the same plane.
    int angle = saturate<std::int16_t>(2 * (dx_offset - own_offset) + rx_angle);
    while (angle < 0)
        angle += 180;
    while (angle > 180)
        angle -= 180;
    return angle;
}

} // namespace nivora
