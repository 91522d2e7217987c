/*
 * Cuts the text of a recording list into lines, and a line into its first two words. Both rest on
 * take_field, which removes what it has read from the front of the view, so each call goes on
 * where the last one stopped.
 */
#include "streams/recording/recording_list.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr std::size_t MAX_RECORDING_NAME = 100;
constexpr std::size_t MAX_PAR_FILE_NAME = 99;

/// Drops what `text` has of `skipped` in front, then takes it up to the first of `ends`.
std::string take_field(std::string_view& text, std::string_view skipped, std::string_view ends) {
    // When nothing but skipped characters is left, the search gives npos; the minimum turns that
    // into the whole text, and the field is empty.
    text.remove_prefix(std::min(text.find_first_not_of(skipped), text.size()));
    const std::string_view field = text.substr(0, text.find_first_of(ends));
    text.remove_prefix(field.size());
    return std::string(field);
}

} // namespace

std::vector<std::string> list_lines(std::string_view text) {
    std::vector<std::string> lines;
    for (;;) {
        // Line ends are skipped as well, so blank lines vanish and an empty field can only mean
        // the end of the text.
        std::string line = take_field(text, " \t\r\n", "\r\n");
        if (line.empty())
            break;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<ListEntry> split_list_line(std::string_view line) {
    ListEntry entry;
    entry.recording_name = take_field(line, " \t", " \t");
    // A line of one word leaves this empty; words after the second are ignored.
    entry.par_file = take_field(line, " \t", " \t");
    if (entry.recording_name.size() > MAX_RECORDING_NAME || entry.par_file.size() > MAX_PAR_FILE_NAME)
        return std::nullopt;
    return entry;
}

} // namespace nivora
