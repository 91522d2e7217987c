/*
 * Starts the program, runs it and takes it down. The parameters come first, since the window's
 * size depends on them, then the wiring and the window. The main thread stays in the window loop
 * while the menu, mouse and kill services run in threads of their own. The end of the menu lets
 * the window go, and the serial port and window are closed after those threads have been joined.
 */
#include "app/first_setup.h"
#include "app/main_menu.h"
#include "app/program_end.h"
#include "app/wiring/wiring.h"
#include "core/base/format.h"
#include "core/memory/shortage.h"
#include "core/params/ui.h"
#include "core/platform/native_window.h"
#include "core/platform/processor.h"
#include "core/platform/resources.h"
#include "core/platform/serial_port.h"
#include "core/platform/signals.h"
#include "core/screen/fonts.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/mouse_thread.h"
#include "core/screen/window_thread.h"
#include "core/threads/slots.h"
#include "core/version.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <system_error>
#include <thread>

namespace nivora {

namespace {

constexpr int ERR_SERVICE_THREAD = 1201;

/// `setting` is a percentage of the desktop's extent, or minus a number of pixels.
int window_extent(int setting, int desktop) {
    // On a desktop 1920 wide, 50 gives 960, -800 gives 800 and -3000 is cut to 1920. Percentages
    // above 100 are not cut.
    return setting > 0 ? setting * desktop / 100 : std::min(-setting, desktop);
}

bool open_window(std::span<char*> arguments) {
    std::string command_line;
    for (const char* argument : arguments)
        command_line += std::string(command_line.empty() ? "" : " ") + argument;

    if (const auto desktop = open_desktop(on_display_lost)) {
        const PixelSize wanted{window_extent(ui.screen_width_pct, desktop->width),
                               window_extent(ui.screen_height_pct, desktop->height)};
        const std::string title = WORD_SIZE_TEXT + format(" %s %s", VERSION_TEXT, command_line.c_str());
        if (const auto picture = open_native_window(title, wanted, *desktop)) {
            // Takes the size that the window really got, which need not be the one wanted.
            create_frame_buffer(picture->width, picture->height);
            return true;
        }
    }
    std::fprintf(stderr, "\nCould not open a window: %s\n", native_window_error().c_str());
    return false;
}

void menu_thread() {
    select_configured_font();
    main_menu();
    request_kill();
    let_window_go();
}

void killer_thread() {
    kill_thread();
    killing_done();
}

std::jthread start_service(const char* name, void (*body)()) {
    try {
        // The name and the body are copied, because the thread outlives this call. The text behind
        // `name` must last too; the callers pass literals.
        return std::jthread([=] {
            set_thread_name(name);
            body();
        });
    } catch (const std::system_error&) {
        note_shortage(thread_stack_bytes());
        nvrerr(ERR_SERVICE_THREAD);
        // An empty thread is not joinable, which is how the caller learns of the failure.
        return {};
    }
}

/// Returns when the menu thread has finished and the other service threads have ended too.
void run() {
    const std::jthread killer = start_service("kill", killer_thread);
    // Without the kill thread nobody else would report that the killing is done.
    if (!killer.joinable())
        killing_done();
    const std::jthread mouse = start_service("mouse", nvr_mouse_loop);
    // The menu thread belongs to this block and is joined at its end, so it has finished before
    // the ExtIO requests below.
    if (const std::jthread menu = start_service("menu", menu_thread); menu.joinable()) {
        run_window_loop();
        window_loop_left();
    }
    window_request_handler(WINREQ_EXTIO_STOP);
    window_request_handler(WINREQ_EXTIO_UNLOAD);
    // Must be posted before the function ends: the mouse thread is joined there, and then the kill
    // thread.
    post_mouse_event({WindowEvent::CLOSE});
}

} // namespace

} // namespace nivora

int main(int argc, char* argv[]) {
    using namespace nivora;
    return_freed_blocks();
    no_of_processors = count_processors();
    if (read_par_userint() != StartUp::GO_ON)
        return EXIT_FAILURE;
    confirm_exit = is_newcomer();
    set_process_priority(ui.process_priority);

    wire_everything();
    show_stop_failure.connect([] { show_internal_error(true); });
    // Stays in force until main returns, so it also covers the closing steps.
    const StopSignals stop_signals(on_stop_request);
    if (!open_window(std::span(argv, argc).subspan(1)))
        return EXIT_FAILURE;
    window_opened();
    run();
    nvr_close_com();
    // Kept in a variable because the window is closed between fetching the status and returning
    // it.
    const int status = window_closing();
    close_native_window();
    return status;
}
