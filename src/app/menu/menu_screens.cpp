/*
 * Paints the text screens around the main menu: the menu itself, the lists below it, the saved
 * set-up, the font table and a plain white screen. Helpers that draw a block return the row below
 * it, so draw_main_menu stacks its parts by handing rows along. What appears depends on the shared
 * ui settings, the network flags and the operator's skill, read afresh at each draw. The font
 * table and the white screen wait for keys; the other screens draw and return.
 */
#include "app/menu/menu_screens.h"

#include "app/sound_setup/sound_setup.h"
#include "core/base/format.h"
#include "core/params/device_codes.h"
#include "core/params/network_flags.h"
#include "core/params/ui_file.h"
#include "core/platform/files.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "core/version.h"

#include <algorithm>
#include <charconv>

namespace nivora {
namespace {

struct MenuLine {
    const char* text;
    bool shown = true;
};

/// Gives the row below the last.
int draw_lines(int column, int row, Colour colour, std::initializer_list<MenuLine> lines) {
    // A hidden line takes no row, so later lines close up and the returned row depends on how many
    // were shown.
    for (const MenuLine& line : lines)
        if (line.shown)
            text_at_cell(column, row++, line.text, colour);
    return row;
}

/// Gives the first row of the lists.
int draw_heading() {
    text_at_cell(8, 0, format("%s %s   %s", WORD_SIZE_TEXT, VERSION_TEXT, rx_input_description().c_str()),
                 LIGHT_RED);
    if (net_sends())
        text_at_cell(1, 0, "NETSEND", LIGHT_RED);
    // One row stays blank below the heading: with neither skill line shown the lists start at row
    // 2, with one shown at row 3.
    return 1 + draw_lines(14, 1, YELLOW, {{"newcomer mode", is_newcomer()}, {"expert mode", is_expert()}});
}

int draw_modes(int row) {
    // The letter comes from the mode's number, not from its place in the list. A mode that is not
    // offered leaves a gap in the letters but none in the rows, so mode 3 is D for every operator.
    for (int mode = 0; mode < RX_MODE_COUNT; ++mode)
        if (mode_is_offered(static_cast<RxMode>(mode)))
            text_at_cell(1, row++, format("%c=%s", 'A' + mode, rx_mode_names[mode].title), GREY);
    return row;
}

int draw_recording_keys(int row) {
    const bool local = !net_receives();
    const int t_row = draw_lines(30, row, GREY,
                                 {
                                     {"1=Process first file named in 'adfile'", local},
                                     {"2=Process first file named in 'adwav'", local},
                                     {"3=Select file from 'adfile'", local},
                                     {"4=Select file from 'adwav'", local},
                                     {"5=File converter .raw to .wav", local && !is_newcomer()},
                                 });
    if (is_newcomer())
        return t_row;
    // Beside the key, what it has left behind, so that a T pressed is seen to have done something.
    const std::string_view toggle = "T=Toggle network output";
    text_at_cell(30, t_row, toggle, GREY);
    // Column 31 plus the label's length leaves one blank cell: the label's 23 characters fill
    // columns 30 to 52 and the state starts at 54.
    if (net_sends())
        text_at_cell(31 + static_cast<int>(toggle.size()), t_row, "(now ON)", LIGHT_RED);
    else
        text_at_cell(31 + static_cast<int>(toggle.size()), t_row, "(now off)", GREY);
    return t_row + 1;
}

int draw_setup_keys(int row) {
    const bool skilled = !is_newcomer();
    const bool system_font = ui.font_scale == 0;
    return draw_lines(
        1, row, CYAN,
        {
            {"M=Init moon tracking and EME database", skilled},
            {"N=Network set up", skilled},
            {system_font ? "S=Global parms set up (CTRL-F: Font selection)" : "S=Global parms set up"},
            {"U=A/D and D/A set up for RX"},
            {"V=TX mode set up", is_expert()},
            {"W=Save current parameters in par_userint"},
            {"Z=QMK hardware interface test",
             skilled && !net_receives() && ui.rx_soundcard_radio == RADIO_QMK},
            {"F9=Emergency light", skilled},
            {"ESC=Quit program"},
        });
}

} // namespace

bool mode_suits_skill(RxMode mode) {
    if (is_newcomer())
        return mode == RX_MODE_CW || mode == RX_MODE_SSB || mode == RX_MODE_FM || mode == RX_MODE_AM;
    // Everyone but a newcomer gets all modes except tune, which needs an expert.
    return mode != RX_MODE_TUNE || is_expert();
}

bool mode_is_offered(RxMode mode) {
    // With the input disabled no letter is offered at any skill, and draw_modes returns its
    // starting row unchanged.
    return ui.rx_ad_device_no != DEV_DISABLED && mode_suits_skill(mode);
}

bool mode_needs_live_input(RxMode mode) {
    return mode == RX_MODE_TXTEST || mode == RX_MODE_TUNE;
}

int draw_main_menu() {
    set_text_colour(GREY);
    nvr_clear_screen();
    const int top = draw_heading();
    // Both lists start at the same row and either may be the longer. If they return rows 12 and 8,
    // the set-up keys start at 13, with row 12 left blank.
    const int help_row = draw_setup_keys(std::max(draw_modes(top), draw_recording_keys(top)) + 1);
    text_at_cell(1, help_row, "F1 or !=Show keyboard commands (HELP)", YELLOW);
    // The warning lies below the returned row and is not counted in it, so a caller that writes
    // under the menu has to allow for it.
    if (params_unsaved)
        text_at_cell(5, help_row + 3, "PARAMETERS NOT SAVED Press W to save", WHITE);
    return help_row;
}

void show_library_package(int row) {
    constexpr int REQUIRED_PACKAGE = 5;
    const std::string path = user_folder(Folder::LIBRARIES) + "nivora-dll-version.txt";
    const std::optional<std::string> text = read_text_file(path, 80);
    if (!text)
        return;
    // Text that does not begin with a number, or a number too large for an int, leaves version at
    // 0 and takes the branch for versions below 1.
    int version = 0;
    std::from_chars(text->data(), text->data() + text->size(), version);
    if (version == REQUIRED_PACKAGE)
        return text_at_cell(5, row, format("The required DLL package [%d] is installed", version));
    text_at_cell(5, row,
                 version < 1 ? format("Can not open %s", path.c_str())
                             : format("The DLL package [%d] is installed, ([%d] or later is recommended)",
                                      version, REQUIRED_PACKAGE));
    draw_lines(5, row + 1, GREY,
               {{"The latest nivora dll package is available here:"}, {"see docs/hardware.md"}});
}

void list_down_columns(const std::vector<std::string>& items, int column, int row, int width) {
    const int rows = screen_last_row + 1 - row;
    const int count = static_cast<int>(items.size());
    if (rows < 1 || count == 0)
        return;
    // Takes the columns needed, rounded up, but no more than fit to the right and never fewer than
    // one. For 30 items in 12 rows with width 20 from column 0 of an 80-column screen, 3 are
    // needed and 4 would fit, so 3 are used.
    const int columns =
        std::max(1, std::min((count + rows - 1) / rows, (screen_last_col + 1 - column) / width));
    // Evens out the columns instead of filling the first ones: those 30 items give 10 to a column,
    // and item 13 goes to the second column, fourth row.
    const int per_column = std::min(rows, (count + columns - 1) / columns);
    for (int item = 0; item < std::min(count, columns * per_column); ++item)
        text_at_cell(column + item / per_column * width, row + item % per_column, items[item]);
}

void show_saved_setup(int row) {
    constexpr int FIRST_COLUMN = 5, FIELD_WIDTH = 35;
    const TextColour colour(WHITE);
    clear_rows(std::min(row, screen_last_row), screen_last_row);
    text_at_cell(1, row++, "User interface setup saved");
    const int fields = static_cast<int>(ui_parameters().size());
    // Kept at one or more because it divides below, and row may already be past the bottom of the
    // screen.
    const int rows = std::max(1, screen_last_row + 1 - row);
    // Two to a row, or more where the rows would run out and the width allows.
    const int per_row =
        std::max(2, std::min((fields + rows - 1) / rows, (screen_last_col + 1 - FIRST_COLUMN) / FIELD_WIDTH));
    // Fields run across before they run down, unlike list_down_columns. With three to a row, field
    // 7 lands at column 40, two rows below the first.
    int field = 0;
    for (const Parameter& parameter : ui_parameters()) {
        text_at_cell(FIRST_COLUMN + field % per_row * FIELD_WIDTH, row + field / per_row,
                     parameter_line(parameter));
        ++field;
    }
}

void show_font_table() {
    constexpr int CODES = 256, FIRST_ROW = 2, KEY_ROW = 22;
    constexpr int WIDE_CELL = 8, NARROW_CELL = 6; // columns for "c[xx]" and the gap after it
    const int columns = screen_last_col + 1;
    // Sixteen codes to a row need 96 columns in narrow cells and 128 in wide ones. An 80-column
    // screen gets eight to a row, in wide cells.
    const int per_row = 16 * NARROW_CELL <= columns ? 16 : 8;
    const int cell = per_row * WIDE_CELL <= columns ? WIDE_CELL : NARROW_CELL;
    // Keeps the key's code clear of the table: 16 rows of codes leave it at row 22, while 32 rows
    // push it down to row 35.
    const int key_row = std::max(KEY_ROW, FIRST_ROW + CODES / per_row + 1);
    nvr_clear_screen();
    text_at_cell(1, 0, "Currently selected font (see fonts)");
    text_at_cell(1, 1, "Press a key to see its code, X to return", YELLOW);
    for (int code = 0; code < CODES; ++code)
        text_at_cell(cell * (code % per_row), FIRST_ROW + code / per_row,
                     static_cast<char>(code) + format("[%2x]", code));
    for (;;) {
        const int key = await_key();
        // KEY_NONE leaves as well, so the loop cannot spin when waiting for a key yields none.
        if (kill_all_flag || key == KEY_NONE || key_to_upper(key) == 'X')
            return;
        // Wipes this row alone, so the table stays up and a short code leaves nothing of a longer
        // one behind.
        clear_rows(key_row, key_row);
        text_at_cell(0, key_row, format("nvr_inkey=%d =0x%02x", key, key));
    }
}

void emergency_light() {
    nvr_fill_box(0, 0, screen_width, screen_height, WHITE);
    await_key();
}

} // namespace nivora
