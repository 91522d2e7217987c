/*
 * Runs the loop that owns the native window. Each event is turned into a redraw, a stored key, a
 * mouse event or an exit question, and other threads reach the loop through two shared variables,
 * each followed by a wake-up. A posted request is served on that wake-up, after the changed rows
 * have been shown.
 */
#include "core/screen/window_thread.h"

#include "core/params/ui.h"
#include "core/platform/clock.h"
#include "core/platform/native_window.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/mouse_thread.h"
#include "core/screen/screen_bitmap.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"

namespace nivora {

namespace {

// Holds one request at a time; WINREQ_DONE means that the place is free.
Shared<WindowRequest> window_request = WINREQ_DONE;
Shared<bool> leave_message_loop;
// Used by the window thread alone, from the event handlers of its loop.
bool exit_question_open = false;

DisplayPalette display_palette() {
    DisplayPalette palette;
    for (int colour = 0; colour < 256; ++colour) {
        const auto [red, green, blue] = nvr_get_palette(colour);
        // Packs a colour as 0xRRGGBB and scales each component by four: a red of 63 alone gives
        // 0xFC0000.
        palette[colour] = 4 * red << 16 | 4 * green << 8 | 4 * blue;
    }
    return palette;
}

void present(bool all_rows) {
    // Built at the first call and kept, so later palette changes do not reach the window.
    static const DisplayPalette palette = display_palette();
    take_refreshed_rows(all_rows, [](int y, int x, std::span<const std::uint8_t> pixels) {
        store_window_row(y, x, pixels, palette);
    });
    show_stored_rows();
}

enum class ExitAsker { ESCAPE_KEY, CLOSE_BUTTON };

/// The question lies over the screen, so whatever runs beneath it runs on undisturbed.
void ask_exit(ExitAsker asker) {
    exit_question_open = true;
    show_overlay([asker] {
        const bool closing = asker == ExitAsker::CLOSE_BUTTON;
        text_at_cell(20, 10, closing ? "Window close button pressed" : "ESC key pressed", WHITE);
        text_at_cell(5, 12, "Do you really want to exit from Nivora now ?  (Y/N)=>", GREY);
        if (params_unsaved) {
            text_at_cell(5, 14, "PARAMETERS NOT SAVED: they are lost if you exit now.", YELLOW);
            text_at_cell(5, 15, "Answer N, and press W in the main menu to save them.", YELLOW);
        }
        if (closing)
            text_at_cell(5, 17, "Close the window once more to exit at once.", GREY);
    });
}

void on_key(int key) {
    // While the question is open, keys other than Y and N are dropped. Once the program is
    // stopping, keys go through again even if the question was never answered.
    if (!exit_question_open || kill_all_flag) {
        nvr_store_key(key);
    } else if (key_to_upper(key) == 'Y') {
        request_exit();
    } else if (key_to_upper(key) == 'N') {
        exit_question_open = false;
        remove_overlay();
    }
}

/// Without a question ESC, or the window manager's close button, would lose settings that are not saved
/// yet. A close while the question is up ends the program, so that a window can always be closed.
void on_exit_asked(ExitAsker asker) {
    const bool ask = confirm_exit || params_unsaved;
    // With unsaved parameters the first close asks and the second exits, while ESC pressed again
    // only puts the question anew.
    if (ask && !kill_all_flag && !(asker == ExitAsker::CLOSE_BUTTON && exit_question_open))
        ask_exit(asker);
    else
        request_exit();
}

void serve_request() {
    if (const WindowRequest request = window_request; request != WINREQ_DONE) {
        window_request_handler(request);
        // Cleared only after the handler has returned, since this is what releases the waiting
        // thread.
        window_request = WINREQ_DONE;
    }
}

} // namespace

void request_exit() {
    // The first call only requests the stop. A later one finds the flag set and dismisses the end
    // screen, and its kill request then has no effect.
    if (kill_all_flag)
        dismiss_end_screen();
    request_kill();
}

void window_request_wait(WindowRequest request) {
    constexpr int POLL_MICROSECONDS = 5000;
    // Succeeds only when the place is free, so a second caller polls here until the request before
    // its own is done.
    while (!window_request.replace(WINREQ_DONE, request))
        nvr_sleep(POLL_MICROSECONDS);
    wake_native_window();
    while (window_request == request && !leave_message_loop)
        nvr_sleep(POLL_MICROSECONDS);
}

void leave_window_loop() {
    leave_message_loop = true;
    wake_native_window();
}

void run_window_loop() {
    // Hooked up before the first drawing, so that rows refreshed during it still wake the loop.
    on_rows_refreshed(wake_native_window);
    present(true);
    while (!leave_message_loop) {
        const WindowEvent event = await_window_event();
        switch (event.kind) {
        case WindowEvent::WAKE:
            present(false);
            serve_request();
            break;
        case WindowEvent::EXPOSED: present(true); break;
        case WindowEvent::CLOSE: on_exit_asked(ExitAsker::CLOSE_BUTTON); break;
        case WindowEvent::ESCAPE: on_exit_asked(ExitAsker::ESCAPE_KEY); break;
        case WindowEvent::KEY: on_key(event.code); break;
        default: post_mouse_event(event); break;
        }
    }
    on_rows_refreshed(nullptr);
}

} // namespace nivora
