#pragma once

namespace nivora {

enum class ModeEnd {
    MAIN_MENU,
    NEEDS_SOUND_SETUP, ///< the output's limits are missing or impossible
};

/// Runs the mode in rx_mode, or the recording that is open, again and again as the results of its runs and
/// the operator's choices after them have it.
ModeEnd start_mode();

} // namespace nivora
