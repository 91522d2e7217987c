#pragma once

#include <string>
#include <string_view>

// Places on the earth and their Maidenhead locators.
namespace nivora {

inline constexpr int LOCATOR_LENGTH = 6;

/// Degrees, positive north and east.
struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
};

struct Path {
    double km = 0;
    double bearing = 0; ///< degrees at the start, clockwise from north; due north is 360
};

/// Makes a locator of whatever was typed: a square without a valid subsquare gets its middle, "ll".
std::string correct_locator(std::string_view typed);

/// Whether `text` begins with a field and a square that need no correction.
bool has_valid_square(std::string_view text);

/// The middle of the subsquare, after correct_locator.
GeoPosition lonlat_from_locator(std::string_view locator);

std::string locator_from_lonlat(GeoPosition position);

/// A unit vector in the axes of an observer's horizon.
struct LocalDirection {
    double east, north, up;
};

/// The direction from the centre of the earth to `target`.
LocalDirection direction_from_centre(GeoPosition observer, GeoPosition target);

/// The short way. Places less than 5 km apart count as one: distance and bearing are 0.
Path great_circle(GeoPosition from, GeoPosition to);

} // namespace nivora
