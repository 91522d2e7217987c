/*
 * Keeps at most one Soft66 device open through a library loaded at run time, and tunes it to the
 * program's centre frequency. Tuning opens the device on demand, holds the frequency within the
 * range the device reports, and writes the result back before sending it. The setup screen uses
 * the same opening path, edits a parameter file with one value, and unloads the library when it
 * ends. The library has to be loaded first, and outlives the device because it supplies the
 * freeing call.
 */
#include "hardware/soft66/soft66.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/fg.h"
#include "core/params/par_file.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "hardware/soft66/soft66_library.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace nivora {
namespace {

constexpr const char* PAR_SOFT66 = "par_soft66";
constexpr const char* POWER_DOWN_KEY = "Power down on exit";

std::mutex tuning; ///< the mouse and the keyboard both tune
std::unique_ptr<Soft66Library> library;
Soft66Device* soft66_device = nullptr;
bool soft66_first_set = false;

void write_par_soft66(int power_down) {
    if (!write_par_file(PAR_SOFT66, std::array{Parameter{POWER_DOWN_KEY, &power_down}}))
        std::fprintf(stderr, "soft66: Could not write %s\n", PAR_SOFT66);
}

// A file that cannot be read is written anew with 0, so a later read finds a value.
int read_par_soft66() {
    int power_down = 0;
    if (!read_par_file(PAR_SOFT66, std::array{Parameter{POWER_DOWN_KEY, &power_down}}))
        write_par_soft66(power_down);
    return power_down;
}

void close_soft66() {
    // The pointer is cleared before the free call runs, so closing again does nothing.
    if (soft66_device)
        library->soft66_free(std::exchange(soft66_device, nullptr));
}

bool open_soft66() {
    // An open device gives true at once; without a library the answer is false and nothing is
    // called.
    if (soft66_device || !library)
        return soft66_device != nullptr;
    soft66_device = library->soft66_new();
    read_par_soft66();
    // A handle that was made but would not open is freed, so the next call starts again from
    // `soft66_new`.
    if (soft66_device && library->soft66_open_device(soft66_device, 0, 0, 0) < 0)
        close_soft66();
    soft66_first_set = true;
    return soft66_device != nullptr;
}

void show_setup() {
    nvr_clear_screen();
    text_at_cell(2, 1, "CURRENT SETUP FOR 'SOFT66 USB DEVICE' ", YELLOW);
    if (open_soft66())
        text_at_cell(38, 4, format("Soft66 Model: %d", soft66_device->model), LIGHT_GREEN);
    else
        text_at_cell(58, 4, "Could not open device, probably not connected", LIGHT_RED);
    text_at_cell(2, 6, "Soft66 power down on exit = ");
    text_at_cell(38, 6, format("%i", read_par_soft66()), LIGHT_GREEN);
    text_at_cell(2, 12, "A = Enable automatic power-down.");
    text_at_cell(2, 13, "B = Disable automatic power-down.");
    text_at_cell(2, 15, "X = Exit.");
}

} // namespace

bool load_soft66_library() {
    if (!library)
        library = load_library<Soft66Library>();
    return library != nullptr;
}

void unload_soft66_library() {
    close_soft66();
    library.reset();
}

void set_soft66_frequency() {
    const std::scoped_lock lock(tuning);
    fg.direction = 1;
    fg.fq_inc = 0.05;
    if (!open_soft66()) {
        std::fputs("soft66: Could not find Soft66 device\n", stderr);
        return;
    }
    // The centre is in MHz and the limits in Hz. With a lowest_hz of 400000, a centre of 0.1
    // becomes 400000 Hz, and 0.4 is written back as the centre.
    const double hz = std::min<double>(soft66_device->highest_hz,
                                       std::max<double>(soft66_device->lowest_hz, 1e6 * fg.center_freq));
    set_center_freq(hz / 1e6);
    const int sent = saturate_round(hz);
    if (const int result = library->soft66_set_frequency(soft66_device, sent, soft66_first_set); result < 0) {
        std::fprintf(stderr, "soft66: Error when setting frequency %d, returncode=%i\n", sent, result);
        std::fputs("soft66: Could not set frequency\n", stderr);
    }
    soft66_first_set = false;
}

void soft66_setup() {
    if (!load_soft66_library())
        return;
    // Starting from KEY_NONE draws the screen before a key is awaited. A stores 1 and B stores 0
    // ahead of the redraw, which reads the file again and so shows the new value.
    for (int key = KEY_NONE; key != 'X' && !kill_all_flag; key = await_cmd_key()) {
        if (key == 'A' || key == 'B')
            write_par_soft66(key == 'A');
        show_setup();
    }
    unload_soft66_library();
}

} // namespace nivora
