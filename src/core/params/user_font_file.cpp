/*
 * Reads and writes a font as lines of a key and a bracketed value. One table ties the number keys
 * to their fields for both directions, so what is written can be read back under the same keys.
 * The parser hands over one line at a time and gives up at the first bad one; a key that never
 * appears leaves its field at the default.
 */
#include "core/params/user_font_file.h"

#include "core/base/format.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace nivora {

namespace {

constexpr const char* FACE_KEY = "Face name";

constexpr std::pair<const char*, int UserFont::*> number_keys[] = {
    {"Height", &UserFont::height},     {"Width", &UserFont::width},
    {"Weight", &UserFont::weight},     {"Italic", &UserFont::italic},
    {"Char set", &UserFont::char_set}, {"Pitch and family", &UserFont::pitch_and_family},
};

// For blank text the search gives npos, which the minimum turns into the length, so that substr
// returns an empty view instead of throwing.
std::string_view without_indent(std::string_view text) {
    return text.substr(std::min(text.find_first_not_of(" \t"), text.size()));
}

/// What stands between the brackets, if the line has that key.
std::optional<std::string_view> value_for(std::string_view key, std::string_view line) {
    if (!line.starts_with(key))
        return std::nullopt;
    line = without_indent(line.substr(key.size()));
    const std::size_t end = line.find(']');
    // "Height [-16] px" gives "-16": what follows the first closing bracket is ignored.
    return line.starts_with('[') && end != line.npos ? std::optional(line.substr(1, end - 1)) : std::nullopt;
}

bool take_line(std::string_view line, UserFont& font) {
    if (const auto face = value_for(FACE_KEY, line)) {
        font.face = *face;
        // A name is a C string to the font library and in the file written back.
        return face->size() <= MAX_FACE_NAME && face->find('\0') == face->npos;
    }
    for (const auto& [key, member] : number_keys)
        if (const auto digits = value_for(key, line))
            return std::from_chars(digits->data(), digits->data() + digits->size(), font.*member).ec ==
                   std::errc{};
    return line.starts_with('#');
}

} // namespace

std::optional<UserFont> parse_user_font(std::string_view text) {
    UserFont font;
    while (!text.empty()) {
        const std::string_view line = text.substr(0, text.find('\n'));
        if (!take_line(without_indent(line), font))
            return std::nullopt;
        // The last line may lack its newline, so the step past it is capped at what is left.
        text.remove_prefix(std::min(line.size() + 1, text.size()));
    }
    return font;
}

std::string format_user_font(const UserFont& font) {
    std::string text = format("%s [%s]\n", FACE_KEY, font.face.c_str());
    for (const auto& [key, member] : number_keys)
        text += format("%s [%d]\n", key, font.*member);
    return text;
}

} // namespace nivora
