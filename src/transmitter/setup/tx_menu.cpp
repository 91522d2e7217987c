/*
 * Runs the transmit set-up menu: it draws the choices, waits for a key and opens the screen behind
 * it, until X, B or the kill flag ends the loop. Choices that need working sound cards are held
 * back until tx_setup_valid() agrees. The work on the sound devices themselves goes through the
 * hooks in tx_menu_hooks, which must be set before the menu is entered.
 */
#include "transmitter/setup/tx_menu.h"

#include "core/base/format.h"
#include "core/params/ui.h"
#include "core/params/wg.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "transmitter/setup/tx_screens.h"
#include "transmitter/txproc_file.h"

namespace nivora {
namespace {

void show_menu() {
    nvr_clear_screen();
    text_at_cell(2, 2, format("Tx %s", ui.tx_enable ? "enabled" : "disabled"));
    int row = 6;
    for (const char* choice :
         {"B=Hardware setup for Tx.", "C=Speech processor setup.", "D=CW setup.", "E=Enable/disable Tx.",
          "F=Send disk file to Tx output", "X=Return to main menu"})
        text_at_cell(5, row++, choice);
}

void beside_the_receiver(void (*screen)()) {
    if (tx_menu_hooks.start_rx_sound_tests() && !kill_all_flag)
        screen();
    // Reached even when the start failed or the kill flag kept the screen from opening, so streams
    // that did start are still ended.
    tx_menu_hooks.end_rx_sound_tests();
}

} // namespace

bool tx_menu() {
    if (!read_txproc_par())
        ssbproc_defaults();
    // There is no waterfall here, but notices of lost samples are placed by its corner.
    wg.ybottom = screen_height - 30;
    wg.xright = screen_width - 30;

    bool usable = false;
    for (int key = KEY_NONE; key != 'X' && !kill_all_flag;) {
        show_menu();
        key = await_cmd_key();
        // The one way to a true result. X and the kill flag leave `usable` false, even when the
        // cards were set up long before.
        if (key == 'B') {
            tx_menu_hooks.set_tx_io(false);
            usable = tx_setup_valid();
            break;
        }
        if ((key == 'C' || key == 'D' || key == 'F') && !tx_setup_valid()) {
            // The cards come first; then the operator can come back for what was asked.
            nvr_clear_screen();
            text_at_cell(5, 5, "The TX sound cards are not set up yet. Set them up first,");
            text_at_cell(5, 6, "then X leads back to this menu.");
            text_at_cell(5, 8, PRESS_ANY_KEY);
            await_key();
            tx_menu_hooks.set_tx_io(true);
            continue;
        }
        switch (key) {
        // With Tx disabled the speech screen runs without the receiver's streams, whereas the CW
        // screen asks for them in either case.
        case 'C': ui.tx_enable ? beside_the_receiver(spproc_setup_screen) : spproc_setup_screen(); break;
        case 'D': beside_the_receiver(cw_setup_screen); break;
        case 'E': tx_menu_hooks.ask_tx_enable(); break;
        case 'F': tx_send_file(); break;
        }
    }
    nvr_inkey = KEY_NONE;
    return usable;
}

// `row` ends one below the last line printed: from 10, the choices stand at 13 and 14 and `row`
// becomes 15. Other keys are ignored, and a kill leaves tx_da_channels as it was.
void select_tx_format(int& row) {
    text_at_cell(3, row + 1, "Select tx format");
    text_at_cell(7, row + 3, "1=Single channel (normal audio)");
    text_at_cell(7, row + 4, "2=Two channels (I and Q, frequency shifted)");
    row += 5;
    while (!kill_all_flag) {
        if (const int key = await_cmd_key(); key == '1' || key == '2') {
            ui.tx_da_channels = key - '0';
            return;
        }
    }
}

} // namespace nivora
