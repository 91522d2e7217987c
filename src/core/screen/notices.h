#pragma once

#include "core/base/hook.h"

#include <string>
#include <string_view>

namespace nivora {

/// Writes a status line into the main waterfall window, `rows` text rows above its lower edge.
inline Hook<void(std::string_view text, int rows)> wg_message;

/// Says, from `row` on, that the file could not be written and why (`error`, 0 when unknown), and waits for a
/// key.
void file_create_error(const std::string& path, int row, int error = 0);

/// Shows why a file was not saved, the lines of `refusal` (parted by '\n'), in light red from `row` on, as
/// far as the screen has rows. Gives the row after the last.
int show_refusal(int row, std::string_view refusal);

/// Shows `refusal` so on a cleared screen, and waits for a key.
void show_refusal_screen(std::string_view refusal);

/// For a listing that has reached the bottom: waits for a key, clears the screen and sets `row` to 0.
void show_screen_too_small(int& row);

/// When `row` has reached the last row, says so there and moves `row` back to the one above, cleared.
void show_screen_too_low(int& row);

} // namespace nivora
