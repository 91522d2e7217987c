#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nivora {

inline constexpr std::size_t MAX_FACE_NAME = 31;

/// The system font of par_userfont.
struct UserFont {
    std::string face;
    int height = 0; ///< pixels; negative for the character height, positive for the cell height
    int width = 0;  ///< only kept in the file, like the last two
    int weight = 0; ///< 400 regular, 700 bold
    int italic = 0;
    int char_set = 0;
    int pitch_and_family = 0;
};

/// The keys may come in any order, and '#' begins a comment line. Nothing when a line is bad.
std::optional<UserFont> parse_user_font(std::string_view text);
std::string format_user_font(const UserFont& font);

} // namespace nivora
