#pragma once

namespace nivora {

enum class StartUp { GO_ON, FAILED };

/// Fills `ui` from par_userint or, when that is missing or bad, from a dialogue on the console.
StartUp read_par_userint();

/// The same questions in the window, for the main menu's S.
void first_setup_dialogue();

} // namespace nivora
