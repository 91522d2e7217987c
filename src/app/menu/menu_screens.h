#pragma once

#include "core/params/run_state.h"

#include <string>
#include <vector>

// What the main menu shows.
namespace nivora {

/// Whether the operator's skill allows the mode's letter.
bool mode_suits_skill(RxMode mode);

/// Whether the operator's skill and the input allow the mode's letter.
bool mode_is_offered(RxMode mode);

/// The modes that test a transmitter or align converter hardware cannot run on a recording.
bool mode_needs_live_input(RxMode mode);

/// Gives the row of the help line, the last of the menu proper.
int draw_main_menu();

/// Says, from `row` on, whether the package of receiver libraries is current, if one is installed.
void show_library_package(int row);

/// Writes `items` down from `row` on, at `column` and in further columns `width` apart as the rows run out
/// and the screen's width allows; what finds no room is left out.
void list_down_columns(const std::vector<std::string>& items, int column, int row, int width);

/// Lists `ui` from `row` on, after it has been written to its file.
void show_saved_setup(int row);

/// Every character of the font, and then the code of every key, until X.
void show_font_table();

/// A white screen to work by, until a key is pressed.
void emergency_light();

} // namespace nivora
