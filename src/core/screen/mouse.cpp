/*
 * Window events are queued by post_mouse_event and taken by nvr_mouse_loop, which updates the
 * pointer and buttons and notes presses in graph windows as gestures. A processing thread then
 * calls serve_mouse again and again, which takes the front gesture through press, drag, release
 * and number entry before end_gesture removes it. The gestures are shared under gestures_mutex,
 * while the progress of the front one is kept without a lock.
 */
#include "core/screen/mouse.h"

#include "core/screen/frame_buffer.h"
#include "core/screen/graph_window.h"
#include "core/screen/mouse_thread.h"
#include "core/threads/slots.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace nivora {

namespace {

constexpr int LAST_WIDEBAND_WINDOW_TYPE = 10;

/// A press in a window, from the mouse thread's note of it until its action is over.
struct Gesture {
    GraphWindow* window;
    MousePress press;
    bool released = false;
    int release_x = 0; ///< where the pointer was when the button was let go
    int release_y = 0;

    MouseServer server() const {
        return window->type() <= LAST_WIDEBAND_WINDOW_TYPE ? MouseServer::WIDEBAND : MouseServer::NARROWBAND;
    }
};

std::mutex gestures_mutex;
std::deque<Gesture> gestures; // the one being served, and at most one that came too soon after it

// The served gesture's progress, private to its server.
std::optional<MouseAction> mouse_action;
bool awaiting_entry = false;

Shared<int> plain_turns;
Shared<int> middle_held_turns;

std::mutex events_mutex;
std::condition_variable event_posted;
std::deque<WindowEvent> events;

void wake_servers() {
    // Both: with first-FFT data from the network, one thread stands in for the other.
    wideband_mouse_wake();
    nvr_set_event(EV_NDSP_WAKE);
}

void mouse_dispatch(MouseButton button) {
    GraphWindow* window = window_at(mouse_x, mouse_y);
    if (!window || kill_all_flag || mouse_help_active || num_entry_kind != NUM_ENTRY_NONE ||
        !thread_alive(THREAD_SCRE))
        return;
    const std::lock_guard lock(gestures_mutex);
    // A second gesture is taken only once the first has been released, so a right press during a
    // left drag is dropped, as is a third press while two gestures are queued.
    if (gestures.empty() || (gestures.size() == 1 && gestures.front().released))
        gestures.push_back({window, {button, mouse_x, mouse_y}});
    wake_servers();
}

void note_release(MouseButton button) {
    const std::lock_guard lock(gestures_mutex);
    // Only the newest gesture can still be held, as mouse_dispatch adds none behind an unreleased
    // one. Letting go of the other button changes nothing.
    if (gestures.empty() || gestures.back().press.button != button)
        return;
    Gesture& gesture = gestures.back();
    gesture.released = true;
    gesture.release_x = mouse_x;
    gesture.release_y = mouse_y;
}

void note_button(const WindowEvent& event) {
    const bool down = event.kind == WindowEvent::BUTTON_DOWN;
    if (event.code == WindowEvent::MIDDLE) {
        mouse_middle_held = down;
        return;
    }
    const MouseButton button = event.code == WindowEvent::LEFT ? MouseButton::LEFT : MouseButton::RIGHT;
    // exchange also tells the former state, so a release without a noted press is not counted as a
    // click.
    const bool was_down = (button == MouseButton::LEFT ? left_button : right_button).exchange(down);
    if (down)
        mouse_dispatch(button);
    else
        note_release(button);
    if (button == MouseButton::LEFT && was_down && !down)
        ++left_click_count;
}

std::optional<Gesture> current_gesture() {
    const std::lock_guard lock(gestures_mutex);
    // The server gets a copy and works without the lock, so the mouse thread can note a release
    // meanwhile.
    return gestures.empty() ? std::nullopt : std::optional(gestures.front());
}

void end_gesture() {
    // Progress is cleared before the next gesture comes to the front, or serve_mouse would go on
    // with the old action.
    mouse_action.reset();
    awaiting_entry = false;
    const std::lock_guard lock(gestures_mutex);
    gestures.pop_front();
    // The next gesture may belong to the other server, which found the front one not its own when
    // the press woke it.
    if (!gestures.empty())
        wake_servers();
}

} // namespace

void handle_mouse_event(const WindowEvent& event) {
    if (event.kind == WindowEvent::WHEEL) {
        // Each event counts as one notch, whatever its size. Opposite turns cancel: one each way
        // before the count is taken leaves 0, and nothing waits.
        if (thread_alive(THREAD_SCRE) && !kill_all_flag) {
            (mouse_middle_held ? middle_held_turns : plain_turns) += event.code > 0 ? 1 : -1;
            nvr_set_event(EV_KEYBOARD);
        }
        return;
    }
    // The position is set before the button is noted, because mouse_dispatch and note_release read
    // it from here. On a screen 1000 wide, x = 1003 becomes 999.
    mouse_x = std::clamp(event.x, 0, screen_width - 1);
    mouse_y = std::clamp(event.y, 0, screen_height - 1);
    if (event.kind != WindowEvent::POINTER_MOVED)
        note_button(event);
}

WheelTurns take_wheel_turns() {
    // Reading and clearing in one step keeps a notch that arrives in between from being lost.
    return {plain_turns.exchange(0), middle_held_turns.exchange(0)};
}

bool wheel_turns_waiting() {
    return plain_turns != 0 || middle_held_turns != 0;
}

void post_mouse_event(const WindowEvent& event) {
    const std::lock_guard lock(events_mutex);
    events.push_back(event);
    event_posted.notify_one();
}

void nvr_mouse_loop() {
    for (;;) {
        std::unique_lock lock(events_mutex);
        event_posted.wait(lock, [] { return !events.empty(); });
        const WindowEvent event = events.front();
        events.pop_front();
        // Unlocked before the event is handled, so that posting never waits for the handling.
        lock.unlock();
        if (event.kind == WindowEvent::CLOSE)
            return;
        handle_mouse_event(event);
    }
}

bool mouse_action_pending(MouseServer server) {
    const auto gesture = current_gesture();
    return gesture && gesture->server() == server;
}

void serve_mouse(MouseServer server) {
    const auto gesture = current_gesture();
    if (!gesture || gesture->server() != server)
        return;
    // The window is asked once per gesture; later polls go on with the action it gave.
    if (!mouse_action)
        mouse_action = gesture->window->press(gesture->press);
    if (!awaiting_entry) {
        if (mouse_action->while_held)
            mouse_action->while_held();
        // This tests the copy made at the start of the call. A release noted while while_held runs
        // is thus acted on at the next poll, after while_held has seen the final position.
        if (!gesture->released)
            return;
        if (mouse_action->at_release)
            mouse_action->at_release();
        awaiting_entry = true;
    }
    // Once at_release has run, each later call comes straight here until the entry is done.
    if (complete_num_entry())
        end_gesture();
}

MousePoint action_pointer() {
    const std::lock_guard lock(gestures_mutex);
    if (!gestures.empty() && gestures.front().released)
        return {gestures.front().release_x, gestures.front().release_y};
    return {mouse_x, mouse_y};
}

bool mouse_busy() {
    return current_gesture().has_value();
}

bool mouse_dragging() {
    const std::lock_guard lock(gestures_mutex);
    return !gestures.empty() && !gestures.back().released;
}

void reset_mouse_state() {
    cancel_num_entry();
    // The progress has no lock, so no server may be at work during this reset.
    mouse_action.reset();
    awaiting_entry = false;
    mouse_help_active = false;
    const std::lock_guard lock(gestures_mutex);
    gestures.clear();
}

} // namespace nivora
