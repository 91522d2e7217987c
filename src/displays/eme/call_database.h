#pragma once

#include "displays/eme/locator.h"

#include <optional>
#include <string>
#include <vector>

// The call signs of moonbounce stations with their positions, and the file that holds them.
namespace nivora {

inline constexpr int CALL_WIDTH = 12; ///< in the files; a call has at most one character less
inline constexpr int MAX_CALLS = 10000;

struct CallRecord {
    std::string call;
    std::optional<GeoPosition> position;
};

using CallDatabase = std::vector<CallRecord>;

/// The files count longitudes westward.
inline double west_longitude(const GeoPosition& position) {
    return 0.0 - position.longitude;
}

std::string dx_data_text(const CallDatabase& calls);

/// Nothing if the text is damaged.
std::optional<CallDatabase> parse_dx_data(std::string_view text);

/// A run of wildcards that holds a '*' becomes a single '*', and letters become capitals.
std::string normalise_call_pattern(std::string_view typed);

/// The first `most` calls that match `pattern`, in which '?' is any character and '*' any number of them.
CallDatabase find_calls(const CallDatabase& calls, std::string_view pattern, std::size_t most);

/// The decimal number at the start of `text`, after any blanks; `text` is moved past it.
std::optional<double> take_number(std::string_view& text);

} // namespace nivora
