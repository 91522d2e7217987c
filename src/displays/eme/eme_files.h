#pragma once

#include "displays/eme/call_database.h"

// The files in the EME folder. A file that cannot be written is named on the screen with the reason, and the
// program goes on; a damaged database is a fatal error; a damaged or missing list is shown, and leaves the
// database as it was.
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

/// Builds the call database afresh from the import files that are there, and saves it and the own station.
/// A damaged list, or none, leaves the old database and the screen says why; the position is still saved. A
/// file that cannot be written is named on the screen with the system's reason, and it and the files after
/// it stay as they were. False when the position was not saved.
[[nodiscard]] bool save_eme_files();

/// Empty while no database has been built, and when the file is damaged: that is named on the receive screen.
CallDatabase load_call_database();

} // namespace nivora
