#pragma once

#include <functional>

// The screens behind the TX menu. They run on the Sys command thread, with `tx_setup_mode` set.
namespace nivora {

void cw_setup_screen();
void spproc_setup_screen();
void tx_send_file();

// What the two set-up screens have in common.

class TxChain;

/// Plays the part of the TX output thread until a key comes, calling `each_turn` in between. Then it unkeys,
/// since nothing will feed the output while the key is dealt with. Gives the key in upper case, or KEY_NONE
/// when the program is being killed. `takes_key` may deal with a key without ending the loop.
int run_chain_until_key(TxChain& chain, const std::function<void()>& each_turn,
                        const std::function<bool(int key)>& takes_key = {});

/// "ON/OFF", with the present state of `tx_output_on` in green.
void show_tx_output_toggle(int column, int row);

void show_file_keys(int row);

/// Deals with 'S', 'R', '+', '-' and F3.
void obey_common_key(int key, int highest_file_number);

} // namespace nivora
