#pragma once

#include "core/base/shared.h"

// Keys wait in a ring that the window thread fills and one thread at a time reads.
namespace nivora {

// Characters are their own codes. ESC never arrives: it stops the program.
inline constexpr int KEY_NONE = 0;
inline constexpr int KEY_CTRL_F = 6;
inline constexpr int KEY_BACKSPACE = 8;
inline constexpr int KEY_ENTER = 10;
inline constexpr int KEY_UP = 256;
inline constexpr int KEY_DOWN = 257;
inline constexpr int KEY_RIGHT = 258;
inline constexpr int KEY_LEFT = 259;
inline constexpr int KEY_HOME = 260;
inline constexpr int KEY_INSERT = 261;
inline constexpr int KEY_DELETE = 262;
inline constexpr int KEY_END = 263;
inline constexpr int KEY_PAGE_UP = 264;
inline constexpr int KEY_PAGE_DOWN = 265;
inline constexpr int KEY_F1 = 267;
inline constexpr int KEY_F2 = 268;
inline constexpr int KEY_F3 = 269;
inline constexpr int KEY_F4 = 270;
inline constexpr int KEY_F5 = 271;
inline constexpr int KEY_F6 = 272;
inline constexpr int KEY_F7 = 273;
inline constexpr int KEY_F8 = 274;
inline constexpr int KEY_F9 = 275;
inline constexpr int KEY_F11 = 278;
inline constexpr int KEY_F12 = 279;
inline constexpr int KEY_SHIFT_F1 = 280;
inline constexpr int KEY_SHIFT_F2 = 281;
inline constexpr int KEY_SHIFT_F3 = 283;    ///< and on to Shift+F8
inline constexpr int KEY_ALT_OFFSET = 1000; ///< plus the upper-case character

/// The key most recently taken. The readers below also return it.
inline Shared<int> nvr_inkey;

constexpr int key_to_upper(int key) {
    return 'a' <= key && key <= 'z' ? key - 'a' + 'A' : key;
}

constexpr bool is_help_key(int key) {
    return key == KEY_F1 || key == '!';
}

constexpr bool is_erase_key(int key) {
    return key == KEY_BACKSPACE || key == 127 || key == KEY_LEFT;
}

/// A key that finds 63 waiting is dropped.
void nvr_store_key(int key);

/// Waits for a key. Gives KEY_NONE when the program is killed or the calling slot thread is told to stop.
int next_key();
/// Threads that are waiting in `next_key`.
inline Shared<int> key_waiters;
/// Shows the screen first.
int await_key();
int await_upper_key();
/// `await_key`, then `normalize_key`.
int await_cmd_key();
/// `await_cmd_key`, but KEY_NONE as soon as `other_work` is true; whoever makes it true sets EV_KEYBOARD.
int await_cmd_key_or(bool (*other_work)());
int flush_await_key();

/// Gives KEY_NONE when no key waits.
int poll_key();
void flush_keys();

/// As `poll_key`, but also after a kill, and without touching `nvr_inkey`. For the end screen.
int take_stored_key();

/// Makes `nvr_inkey` upper case. G saves a screen dump; during a mode run it then becomes KEY_NONE.
int normalize_key();

/// Set while the receive buffers exist, by their owner.
inline Shared<bool> mode_run_active;

} // namespace nivora
