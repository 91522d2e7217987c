/*
 * Holds what the speech and CW set-up screens share: a loop that keeps the TX chain fed while it
 * waits for a key, two pieces of screen text, and the handling of the common keys. A screen runs
 * the loop, gets a key back with the transmitter unkeyed, and may hand that key to
 * obey_common_key() before it runs the loop again.
 */
#include "transmitter/setup/tx_screens.h"

#include "core/base/format.h"
#include "core/params/tg.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "transmitter/transmitter.h"
#include "transmitter/tx_chain.h"
#include "transmitter/txproc_file.h"

#include <algorithm>

namespace nivora {

int run_chain_until_key(TxChain& chain, const std::function<void()>& each_turn,
                        const std::function<bool(int)>& takes_key) {
    constexpr double REFRESH_SECONDS = 0.05;
    int key = KEY_NONE;
    for (double refreshed = 0; key == KEY_NONE && !kill_all_flag;) {
        // The chain is served on each turn, but the screen is refreshed at most about 20 times a
        // second, so that drawing does not hold up the output.
        chain.serve();
        each_turn();
        if (nvr_current_time() - refreshed > REFRESH_SECONDS) {
            refreshed = nvr_current_time();
            nvr_refresh_screen();
        }
        key = key_to_upper(poll_key());
        // Called on idle turns too, with KEY_NONE, so a handler must accept that value.
        if (takes_key && takes_key(key))
            key = KEY_NONE;
    }
    unkey_transmitter();
    return key;
}

void show_tx_output_toggle(int column, int row) {
    text_at_cell(column, row, "ON", tx_output_on ? LIGHT_GREEN : LIGHT_RED);
    text_at_cell(column + 2, row, "/", GREY);
    text_at_cell(column + 3, row, "OFF", tx_output_on ? LIGHT_RED : LIGHT_GREEN);
}

void show_file_keys(int row) {
    text_at_cell(0, row,
                 format("Press 'S' to save %s, 'R' to read.  '+' or '-' to change file no.",
                        txproc_filename().c_str()));
}

void obey_common_key(int key, int highest_file_number) {
    switch (key) {
    case 'S':
        nvr_clear_screen();
        save_txproc_par(true);
        break;
    case 'R': read_txproc_par(); break;
    // The file number stays within 0 and highest_file_number; a further press at either end
    // changes nothing.
    case '+': tg.spproc_no = std::min(tg.spproc_no + 1, highest_file_number); break;
    case '-': tg.spproc_no = std::max(tg.spproc_no - 1, 0); break;
    case KEY_F3: tx_output_on = !tx_output_on; break;
    }
}

} // namespace nivora
