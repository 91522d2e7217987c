/*
 * Converts between six-character locators and degrees, and finds directions and distances on a
 * spherical earth. Each axis is handled by itself as a step from 0 to 4319, its digits being every
 * second character of the locator. Reading passes through correct_locator() first, so that
 * read_axis() can do arithmetic on the characters without checks.
 */
#include "displays/eme/locator.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "displays/common/angles.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

// Either axis has 18 fields of 10 squares of 24 subsquares. Even characters count eastward, odd ones
// northward.
constexpr int FIELDS = 18;
constexpr int SQUARES = 10;
constexpr int SUBSQUARES = 24;
constexpr int STEPS = FIELDS * SQUARES * SUBSQUARES;

char to_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char to_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_field(char c) {
    return to_upper(c) >= 'A' && to_upper(c) < 'A' + FIELDS;
}

bool is_square(char c) {
    return c >= '0' && c <= '9';
}

bool is_subsquare(char c) {
    return to_lower(c) >= 'a' && to_lower(c) < 'a' + SUBSQUARES;
}

// Needs upper-case fields and lower-case subsquares. For the longitude of "JO65aa", J and 6 give
// square 96 and step 2304; 2304.5 * 360 / 4320 - 180 = 12.04 degrees. The half step aims at the
// middle of the subsquare.
double read_axis(std::string_view locator, int axis, double span) {
    const int square = (locator[axis] - 'A') * SQUARES + locator[axis + 2] - '0';
    const int step = square * SUBSQUARES + locator[axis + 4] - 'a';
    return (step + 0.5) * span / STEPS - span / 2;
}

void write_axis(std::string& locator, int axis, double span, double angle) {
    // The clamp catches the upper end: 180 degrees east would be step 4320, one past the last, and
    // becomes 4319, written R, 9, x. Angles beyond the span are not wrapped round but stick at the
    // edge.
    const int step = clamp_to_int((angle + span / 2) * (STEPS / span), 0, STEPS - 1);
    locator[axis] = static_cast<char>('A' + step / SUBSQUARES / SQUARES);
    locator[axis + 2] = static_cast<char>('0' + step / SUBSQUARES % SQUARES);
    locator[axis + 4] = static_cast<char>('a' + step % SUBSQUARES);
}

} // namespace

bool has_valid_square(std::string_view text) {
    return text.size() >= 4 && is_field(text[0]) && is_field(text[1]) && is_square(text[2]) &&
           is_square(text[3]);
}

std::string correct_locator(std::string_view typed) {
    std::string locator = fit_text(std::string(typed), LOCATOR_LENGTH);
    // An invalid field or square also costs the subsquare: "jo6x12" becomes "JO44aa". With a valid
    // square just the subsquare is replaced, so "jo65zz" becomes "JO65ll".
    if (!has_valid_square(locator))
        locator.replace(2, 4, "44aa");
    if (!is_subsquare(locator[4]) || !is_subsquare(locator[5]))
        locator.replace(4, 2, "ll");
    for (const int axis : {0, 1}) {
        // Compared as signed, bytes above 127 are negative and end as 'A' whether or not plain
        // char is signed. Letters past the last field become 'R'.
        locator[axis] = std::clamp<signed char>(to_upper(locator[axis]), 'A', 'A' + FIELDS - 1);
        locator[axis + 4] = to_lower(locator[axis + 4]);
    }
    return locator;
}

GeoPosition lonlat_from_locator(std::string_view locator) {
    const std::string valid = correct_locator(locator);
    return {.latitude = read_axis(valid, 1, 180), .longitude = read_axis(valid, 0, 360)};
}

std::string locator_from_lonlat(GeoPosition position) {
    std::string locator(LOCATOR_LENGTH, ' ');
    write_axis(locator, 0, 360, position.longitude);
    write_axis(locator, 1, 180, position.latitude);
    return locator;
}

LocalDirection direction_from_centre(GeoPosition observer, GeoPosition target) {
    const double own = radians(observer.latitude);
    const double other = radians(target.latitude);
    const double eastward = radians(target.longitude - observer.longitude);
    return {.east = std::cos(other) * std::sin(eastward),
            .north = std::cos(own) * std::sin(other) - std::sin(own) * std::cos(other) * std::cos(eastward),
            .up = std::sin(own) * std::sin(other) + std::cos(own) * std::cos(other) * std::cos(eastward)};
}

Path great_circle(GeoPosition from, GeoPosition to) {
    constexpr double EARTH_RADIUS_KM = 6366;
    constexpr double SAME_PLACE_KM = 5;
    const auto [east, north, up] = direction_from_centre(from, to);
    // The horizontal part is the sine of the angle between the places and `up` its cosine. Using
    // both stays exact for short distances, where an arc cosine would lose digits. A quarter of
    // the globe gives about 10000 km.
    const double km = EARTH_RADIUS_KM * std::atan2(std::hypot(east, north), up);
    if (km < SAME_PLACE_KM)
        return {};
    const double bearing = degrees(std::atan2(east, north));
    // A bearing of exactly 0 also becomes 360, which leaves 0 to mean the same place.
    return {km, bearing > 0 ? bearing : bearing + 360};
}

} // namespace nivora
