#pragma once

namespace nivora {

/// The body of the main-menu thread: starts the run-time services, serves the menu and whatever is chosen
/// from it, and ends the program in order once kill_all_flag is set.
void main_menu();

} // namespace nivora
