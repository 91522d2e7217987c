/*
 * Offers what can be done after a run and turns the key pressed into a NextStep for the caller.
 * Help and the set-up screens are served inside the loop, which then draws the menu afresh with
 * the current values; the other valid choices return at once. The run has already been released
 * here, so the menu relies on what outlives it, such as the mode, the parameters and the chain's
 * channel count.
 */
#include "app/menu/post_run_menu.h"

#include "app/menu/menu_screens.h"

#include "app/parameters/genparm_table.h"
#include "app/parameters/mode_selection.h"
#include "app/parameters/parameter_screens.h"
#include "core/base/format.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "core/version.h"
#include "displays/polarization/polarization_window.h"
#include "streams/recording/playback.h"
#include "wideband/listening.h"
#include "wideband/rings/fft1.h"
#include "wideband/setup/fft_versions.h"

namespace nivora {
namespace {

// The help texts follow the order of the modes, so mode 2 shows text 282. Reordering the modes
// means reordering the texts.
constexpr int HELP_FIRST_MODE = 280; ///< and one more for each mode

/// Asks the chain, since `ui` no longer describes a recording that has been closed.
bool run_had_two_channels() {
    // The variable holds double the number of channels, so 4 stands for two.
    return twice_rf_channels == 4;
}

/// Gives the row below the last.
int draw_choices() {
    const TextColour colour(WHITE);
    const char* mode = rx_mode_names[rx_mode].title;
    text_at_cell(11, 2, format("F1 = Info about the %s mode", mode));
    int row = 3;
    text_at_cell(12, row++, format("B = Back to %s without change", mode));
    text_at_cell(12, row++, "P = Change parameters");
    // Choices that do not apply take no row, and those below move up.
    if (input_is_file())
        text_at_cell(12, row++, "M = Play the recording in another mode");
    if (!input_is_file() && fft1_version().gpu != FftGpu::NONE)
        text_at_cell(12, row++, "S = Change GPU parameters");
    text_at_cell(12, row++, "C = Calibrate");
    if (run_had_two_channels())
        text_at_cell(12, row++, "D = Select Pol. default");
    text_at_cell(12, row++, "X = Back to the main menu");
    return row;
}

void draw_menu() {
    nvr_clear_screen();
    text_at_cell(25, 0, VERSION_TEXT, LIGHT_RED);
    if (input_is_file())
        text_at_cell(41, 0, playback_name(), YELLOW);
    int row = draw_choices() + 1;
    text_at_cell(2, row++, format("Current parameters (file: %s)", par_file_path.c_str()));
    constexpr int COLUMN_WIDTH = 56; // the longest name, its value and a gap
    std::vector<std::string> lines;
    // Parameters from GP_CHECK on are not listed, and list_down_columns drops those that find no
    // room on the screen.
    for (int shown = 0; shown < GP_CHECK; ++shown)
        lines.push_back(format("%s [%d] ", genparm_table[shown].name, genparm[shown]));
    list_down_columns(lines, 2, row, COLUMN_WIDTH);
}

} // namespace

NextStep post_run_menu() {
    while (!kill_all_flag) {
        draw_menu();
        // An unknown key falls through the switch and merely redraws the menu.
        switch (await_cmd_key()) {
        case 'B':
            // Without change: the receiver also listens where it did.
            resume_listening_hz = mix1_freq[0].load();
            return NextStep::RUN_AGAIN;
        case 'P': return NextStep::CHANGE_PARAMETERS;
        case 'M':
            // The key is tested as well as the menu line, since it can be pressed when M is not
            // shown.
            if (input_is_file())
                return NextStep::OTHER_MODE;
            break;
        case 'C': return NextStep::CALIBRATE;
        case 'X': return NextStep::MAIN_MENU;
        case 'S': gpu_par_screen(); break;
        case 'D':
            if (run_had_two_channels())
                pol_setup_screen();
            break;
        case KEY_F1:
        case '!': help_message(HELP_FIRST_MODE + rx_mode); break;
        }
    }
    return NextStep::MAIN_MENU;
}

} // namespace nivora
