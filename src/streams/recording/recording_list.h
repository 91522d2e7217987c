#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The files adfile and adwav, in which the operator lists recordings.
namespace nivora {

struct ListEntry {
    std::string recording_name;
    std::string par_file; ///< may be empty
};

/// The lines that can be chosen from a list; those beyond are reported, not offered.
inline constexpr std::size_t MAX_LIST_LINES = 256;

/// All the lines that are not blank, without their line ends and leading blanks.
std::vector<std::string> list_lines(std::string_view text);

/// The first two words of such a line, or nothing when one of them is too long.
std::optional<ListEntry> split_list_line(std::string_view line);

} // namespace nivora
