#pragma once

#include <string_view>
#include <vector>

// From SDL's keys to the program's key codes. SDL reports a press first and then, if it has one, its text.
namespace nivora {

/// The code of a press that gives no text (Enter, arrows, function keys, Ctrl and Alt keys), or 0.
int key_without_text(int sdl_key, int sdl_modifiers);

/// The codes of the UTF-8 text that follows a press. Characters beyond Latin-1 are dropped.
std::vector<int> keys_of_text(std::string_view text);

} // namespace nivora
