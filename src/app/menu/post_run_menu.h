#pragma once

namespace nivora {

enum class NextStep { MAIN_MENU, RUN_AGAIN, CHANGE_PARAMETERS, CALIBRATE, OTHER_MODE };

/// The menu that X leads to from a running mode.
NextStep post_run_menu();

} // namespace nivora
