/*
 * Reads the whole data file on every call, checks its version and cuts out one numbered entry as
 * lines for display. A failure comes back in the same form, as a reason and an error line, so a
 * caller can print the result without telling the two apart.
 */
#include "core/screen/info_file.h"

#include "core/base/format.h"
#include "core/platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace nivora {

namespace {

constexpr std::size_t VERSION_BYTES = 6;
constexpr std::size_t MAX_LINE = 254;

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    // For nothing but blanks, find_last_not_of gives npos, and npos + 1 wraps to 0: the text
    // becomes empty and no lines result.
    text = text.substr(0, text.find_last_not_of(" \r\n") + 1);
    while (!text.empty()) {
        // A line of 300 bytes becomes one of 254 and one of 46.
        const std::size_t length = std::min({text.find('\n'), text.size(), MAX_LINE});
        lines.emplace_back(text.substr(0, length));
        std::erase(lines.back(), '\r');
        text.remove_prefix(length);
        if (text.starts_with('\n'))
            text.remove_prefix(1);
    }
    return lines;
}

} // namespace

std::vector<std::string> info_entry(InfoFile file, int number) {
    const auto failure = [&](std::string why) {
        return std::vector{std::move(why), format("Error[%d] No info available in %s", number, file.name)};
    };
    int error = 0;
    const auto text = read_text_file(program_data_file(file.name), 1 << 26, &error);
    if (!text && error == ENOENT)
        return failure(format("Could not find %s", file.name));
    if (!text)
        return failure(format("Could not read %s: %s", file.name, error_text(error).c_str()));
    if (text->size() < VERSION_BYTES)
        return failure(format("File %s empty", file.name));
    if (std::atoi(text->substr(0, VERSION_BYTES).c_str()) != file.version)
        return failure(format("Error %d. Wrong version number in %s", number, file.name));
    const std::size_t start = text->find(format("[%d]", number), VERSION_BYTES);
    if (start == std::string::npos)
        return failure(format("Could not find info no %d", number));
    // In the last entry find gives npos, and the huge count makes substr run to the end of the
    // file.
    return split_lines(std::string_view(*text).substr(start, text->find('[', start + 1) - start));
}

} // namespace nivora
