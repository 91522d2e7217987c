#include "app/program_end.h"

#include "core/platform/signals.h"
#include "core/screen/help.h"
#include "core/screen/info_file.h"
#include "core/screen/window_thread.h"
#include "core/threads/kill.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace nivora {

namespace {

enum class Stage { OPENING, RUNNING, CLOSING };

/// How long a window's thread that the display does not hold takes to leave its loop: a moment.
constexpr auto LOOP_PATIENCE = std::chrono::milliseconds(300);
constexpr const char* DISPLAY_SILENT =
    "The display does not answer: Nivora has stopped, its window left open.";

std::mutex stage_mutex;
std::condition_variable stage_changed;
Stage stage = Stage::OPENING;
bool loop_left = false;
bool slots_stopped = false;
bool display_lost = false;
int closing_status = EXIT_SUCCESS;

/// A status has eight bits, and no error may read as success.
int status_of(int code) {
    if (code == 0)
        return EXIT_SUCCESS;
    const int low_bits = code & 0xFF;
    return low_bits != 0 ? low_bits : 0xFF;
}

/// The fatal error's text on the console. A lost display has no end screen, so its line says it all.
void print_end_text() {
    if (nvrerr_code == ERR_DISPLAY_LOST) {
        for (const std::string& line : info_entry(ERRORS_FILE, ERR_DISPLAY_LOST))
            std::fprintf(stderr, "\n%s", line.c_str());
        std::fputs("\n", stderr);
    } else if (nvrerr_code != 0) {
        print_internal_error();
    }
}

/// For a thread other than the window's, once nothing is left to close but the window.
[[noreturn]] void end_without_window(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace

void window_opened() {
    const std::lock_guard lock(stage_mutex);
    stage = Stage::RUNNING;
}

void window_loop_left() {
    const std::lock_guard lock(stage_mutex);
    loop_left = true;
    stage_changed.notify_all();
}

void killing_done() {
    const std::lock_guard lock(stage_mutex);
    slots_stopped = true;
    stage_changed.notify_all();
}

int window_closing() {
    print_end_text();
    const std::lock_guard lock(stage_mutex);
    stage = Stage::CLOSING;
    closing_status = status_of(nvrerr_code);
    return closing_status;
}

void on_stop_request() {
    std::unique_lock lock(stage_mutex);
    switch (stage) {
    case Stage::OPENING: // nothing has started yet, and the display may keep the window from appearing
        print_end_text();
        end_without_window(status_of(nvrerr_code));
    case Stage::CLOSING: end_without_window(closing_status);
    case Stage::RUNNING:
        lock.unlock();
        request_exit();
        break;
    }
}

void on_display_lost() {
    std::unique_lock lock(stage_mutex);
    display_lost = true;
    stage_changed.notify_all();
    const bool running = stage == Stage::RUNNING;
    lock.unlock();

    nvrerr(ERR_DISPLAY_LOST); // ignored when the program is stopping already: it goes on as it was
    dismiss_end_screen();     // no key can come to end it
    leave_window_loop();      // no request may wait for this thread
    if (!running)
        raise_stop_request(); // while the window opens or closes, the signal catcher ends the process
    // Else the main-menu thread ends it, once the run has closed its files.
}

void let_window_go() {
    leave_window_loop();
    std::unique_lock lock(stage_mutex);
    stage_changed.wait(lock, [] { return slots_stopped; });
    if (stage_changed.wait_for(lock, LOOP_PATIENCE, [] { return loop_left || display_lost; }) &&
        !display_lost)
        return;
    lock.unlock();
    if (!display_lost)
        std::fprintf(stderr, "\n%s\n", DISPLAY_SILENT);
    print_end_text();
    end_without_window(status_of(nvrerr_code));
}

} // namespace nivora
