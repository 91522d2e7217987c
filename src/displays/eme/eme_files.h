#pragma once

#include "displays/eme/call_database.h"

// The files in the EME folder. Every failure to write, and a database that is damaged, is a fatal error;
// a damaged or missing list is shown, and leaves the database as it was.
namespace nivora {

struct OwnStation {
    int auto_init = 0;      ///< 1: the position is in use from the program's start on
    int utc_correction = 0; ///< hours to add to the computer's UTC
    float latitude = 0;
    float longitude = 0;

    GeoPosition position() const { return {latitude, longitude}; }
    /// The corrected time, in seconds since 1970.
    std::int64_t utc_now() const;
};

/// Main-menu thread, between runs.
inline OwnStation own_station;

/// The keys of the own-station file, in the order of OwnStation.
inline constexpr const char* OWN_STATION_KEYS[] = {"Auto init", "UTC correction", "Latitude (+ for N)",
                                                   "Longitude (+ for E)"};

std::string own_info_path();

/// Nothing if the text is damaged. With `only_if_automatic`, nothing after an "Auto init" of 0 is looked at.
std::optional<OwnStation> parse_own_info(std::string_view text, bool only_if_automatic);

[[nodiscard]] bool write_own_info();

/// Builds the dx-data file from the import files that are there. If one is damaged, or none is there, the
/// old file stays and the screen says why. False only when a file could not be written.
[[nodiscard]] bool build_call_database();

/// Empty while no database has been built, and when the file is damaged: that is named on the receive screen.
CallDatabase load_call_database();

} // namespace nivora
