#pragma once

#include "core/base/hook.h"

namespace nivora {

/// SYS_COMMAND_TX_SETUP. True when it was left through a hardware set-up that gave usable TX streams.
bool tx_menu();

/// Asks for one or two output channels below text row `row`, and moves `row` on.
void select_tx_format(int& row);

/// The sound set-up screens behind the menu.
struct TxMenuHooks {
    Hook<void(bool)> set_tx_io; ///< true: its X comes back to this menu
    Hook<void()> ask_tx_enable;
    /// Starts the receiver's streams, so that the sidetone is heard and clashing devices show; false on
    /// failure.
    Hook<bool()> start_rx_sound_tests;
    Hook<void()> end_rx_sound_tests;
};

inline TxMenuHooks tx_menu_hooks;

} // namespace nivora
