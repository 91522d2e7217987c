#pragma once

#include "core/base/hook.h"
#include "core/base/ring_waits.h"
#include "core/base/shared.h"

#include <chrono>
#include <functional>

// The mouse thread only records what the mouse does. A press in a graph window is carried out by a
// processing thread, between two blocks, so that no setting changes in the middle of a transform.
namespace nivora {

// Written by the mouse thread, in menus too.
inline Shared<int> mouse_x;
inline Shared<int> mouse_y;
inline Shared<bool> left_button;
inline Shared<bool> right_button;
inline Shared<bool> mouse_middle_held;
/// Counts releases of the left button, so that a screen that polls misses no click.
inline Shared<int> left_click_count;

/// Notches of the wheel turned during a mode run and not yet served: + towards the operator, - away, kept
/// apart by whether the middle button was held. The mouse thread only counts them and wakes the threads that
/// wait for keys; the command thread takes them, so that a notch acts where the arrow keys act.
struct WheelTurns {
    int plain = 0;
    int middle_held = 0;
};
WheelTurns take_wheel_turns();
bool wheel_turns_waiting();

enum class MouseButton { LEFT, RIGHT };

struct MousePress {
    MouseButton button;
    int x;
    int y;
};

/// What follows a press. `while_held` runs at every poll, the last time just before `at_release`.
/// Either may be empty. If a window's entry field has been opened, the action lasts until that is done.
struct MouseAction {
    std::function<void()> while_held;
    std::function<void()> at_release;
};

/// The wideband thread serves the window types up to 10, the narrowband thread the others.
enum class MouseServer { WIDEBAND, NARROWBAND };

/// Seconds between two calls of `serve_mouse`.
inline constexpr double MOUSE_POLL_INTERVAL = 0.05;

/// When a thread that sleeps on a ring must look at the operator's controls next.
inline RingClock::time_point operators_turn() {
    return RingClock::now() + std::chrono::duration_cast<RingClock::duration>(
                                  std::chrono::duration<double>(MOUSE_POLL_INTERVAL));
}

struct MousePoint {
    int x;
    int y;
};

/// Where the action being served is to act: the pointer while the button is held, and where the button was
/// let go once it has been. An action served late thus stays where its click was made, even when the pointer
/// has gone on to the next click.
MousePoint action_pointer();

/// Wakes the wideband thread for a press in one of its windows: it sleeps on its rings, not on an event.
inline Hook<void()> wideband_mouse_wake;

/// One of the server's windows has been pressed. Until this turns false it must poll rather than block.
bool mouse_action_pending(MouseServer server);

/// Takes the pending action one step on: the press, the drag, the release, or the finished entry.
void serve_mouse(MouseServer server);

/// Some window has been pressed and its action is not over.
bool mouse_busy();

/// A button that was pressed in a window is still held. Unlike `mouse_busy`, false while an entry is typed.
bool mouse_dragging();

/// Forgets any action and any open entry. Only while no mode runs.
void reset_mouse_state();

/// While set, presses are not dispatched.
inline Shared<bool> mouse_help_active;

} // namespace nivora
