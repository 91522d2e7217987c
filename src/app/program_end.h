#pragma once

// How the program ends, also when the display holds the window's thread so that it cannot take part: while
// the window is being made, when the display's connection breaks, or when the display stops answering.
namespace nivora {

/// A lost display: the program stops in order, with this code's status and its one-line text.
inline constexpr int ERR_DISPLAY_LOST = 1203;

/// The window is open and its loop about to run: from now on the program's own threads do the ending.
void window_opened();

/// Told by the window's thread when its loop has ended.
void window_loop_left();

/// Told by the kill thread when every slot has stopped.
void killing_done();

/// The program's work is done and the window is about to close. Prints the fatal error's text, if any, and
/// gives the exit status.
int window_closing();

/// A termination request, from the thread that catches the signals.
void on_stop_request();

/// The display's connection has broken. Called on the window's thread, which never comes back.
void on_display_lost();

/// The main-menu thread's last step: asks the window's thread to leave its loop. When the display holds it
/// there, ends the process, as soon as every slot has stopped.
void let_window_go();

} // namespace nivora
