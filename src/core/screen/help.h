#pragma once

namespace nivora {

inline constexpr int NO_HELP = -1;
inline constexpr int HELP_KEYBOARD_COMMANDS = 1;

/// Writes an entry of help.nvr from `row` on, in the text colour, and moves `row` past it.
void show_help_entry(int& row, int number);

/// The help screen: shows the entry and waits for a key. Leaves the screen cleared and `nvr_inkey` 0.
void help_message(int number);

/// F1 during a mode run: the help of the window or the warning under the pointer, or else outlines of all
/// that has help.
void mouse_help_mode();

/// The text of an error that the operator can mend, from `row` on, and a wait for a key; the program goes
/// on. Leaves the screen cleared. The console gets the code and the text as well.
void show_error_text(int row, int code);

/// The end screen: "Closing.", or the text of the fatal error.
void show_internal_error(bool with_escape_hint = false);

/// The text of the fatal error on the console, once.
void print_internal_error();

/// The last step of the main-menu thread: shows the end screen and, after a fatal error, tells the console
/// its code and text at once and waits until the operator has pressed a key or closed the window.
void show_end_screen();

/// Ends that wait, also in advance.
void dismiss_end_screen();

} // namespace nivora
