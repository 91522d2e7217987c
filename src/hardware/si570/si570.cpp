#include "hardware/si570/si570.h"

#include "core/base/format.h"
#include "core/params/fg.h"
#include "core/params/ui.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/locks.h"
#include "core/threads/slots.h"
#include "hardware/si570/si570_board.h"
#include "hardware/tx_control.h"

#include <algorithm>
#include <mutex>

namespace nivora {
namespace {

constexpr int ERR_NO_USB_LIBRARY = 1429;

constexpr int RELEASE_ATTEMPTS = 6;
constexpr double FORCE_PATIENCE_SECONDS = 0.2;

// Both under LOCK_SI570_USB. The board is also replaced under `board_handover`, so that the forced switch to
// receive can take its own share of it without waiting for a thread that is stuck with the lock.
std::shared_ptr<Si570Board> board;
std::mutex board_handover;
Si570Parameters si570_parms;

std::shared_ptr<Si570Board> share_of_board() {
    const std::lock_guard lock(board_handover);
    return board;
}

/// Under LOCK_SI570_USB. The old board closes when the last share of it goes.
void replace_board(std::shared_ptr<Si570Board> unit) {
    const std::lock_guard lock(board_handover);
    board.swap(unit);
}

/// What the PTT is to be. It lags `si570_tx_state` until the oscillator has moved.
Shared<bool> ptt_on;
/// The board has confirmed receive since it was last keyed; until then every switch to receive tries again.
bool ptt_released = false;

bool oscillator_moves_for_tx() {
    return ui.transceiver_mode == 2;
}

bool board_has_ptt() {
    const bool si570_tx_same_unit = ui.transceiver_mode == 1 || ui.transceiver_mode == 2;
    return si570_libusb_version(si570_parms) == LIBUSB_VERSION_1 ? si570_tx_same_unit
                                                                 : si570_parms.rx.firmware == FIRMWARE_KT4WQX;
}

void release_ptt(Si570Board& unit) {
    ptt_on = false;
    ptt_released = !board_has_ptt();
    for (int attempt = 0; attempt < RELEASE_ATTEMPTS && !ptt_released; ++attempt)
        ptt_released = unit.exchange_ptt(false).has_value();
}

/// The PTT is on only while the oscillator stands at the TX frequency.
void apply_tx_state(Si570Board& unit) {
    if (si570_tx_state == 0) {
        if (!ptt_on && ptt_released)
            return;
        release_ptt(unit);
        if (oscillator_moves_for_tx())
            unit.set_frequency(si570_parms.receive_lo(fg.center_freq));
    } else if (!oscillator_moves_for_tx() || unit.set_frequency(si570_parms.transmit_lo(si570_tx_freq))) {
        ptt_on = true;
        ptt_released = false;
        if (board_has_ptt())
            unit.exchange_ptt(true);
    }
}

Si570Parameters current_parms() {
    const ScopedLock lock(LOCK_SI570_USB);
    if (!board)
        si570_parms = read_par_si570();
    return si570_parms;
}

/// A board that a crash has left keyed is released as it is opened.
bool try_to_open(UsbBus& bus) {
    const ScopedLock lock(LOCK_SI570_USB);
    if (board)
        return true;
    auto found = find_si570(bus, si570_parms);
    if (!found)
        return false;
    replace_board(std::make_shared<Si570Board>(std::move(*found)));
    release_ptt(*board);
    const double highest = 0.001 * si570_parms.rx.max_khz;
    set_center_freq(std::min(highest, std::max<double>(0.001 * si570_parms.rx.min_khz, fg.center_freq)));
    return true;
}

void show_last_row(int column, const std::string& text) {
    clear_rows(screen_last_row, screen_last_row);
    text_at_cell(column, screen_last_row, text, LIGHT_RED);
    nvr_refresh_screen();
}

std::string waiting_text(const Si570Parameters& parameters, double seconds) {
    if (parameters.rx.usb_index == 0)
        return format("No Si570 USB device found, please connect a device: Waiting %.2f                 ",
                      seconds);
    return format("No Si570 USB device with serialID = %s found, please connect this device: Waiting %.2f",
                  parameters.si570_fixed_serial().c_str(), seconds);
}

bool is_open() {
    const ScopedLock lock(LOCK_SI570_USB);
    return board != nullptr;
}

/// Waits until a board is connected, or the thread is to stop.
void open_si570() {
    if (is_open() || this_thread_must_stop())
        return;
    const Si570Parameters parameters = current_parms();
    const auto bus = UsbBus::load(si570_libusb_version(parameters), true);
    if (!bus)
        return nvrerr(ERR_NO_USB_LIBRARY);
    if (try_to_open(*bus))
        return;
    const double start = nvr_current_time();
    do {
        show_last_row(0, waiting_text(parameters, nvr_current_time() - start));
        nvr_sleep(50000);
    } while (!this_thread_must_stop() && !try_to_open(*bus));
    show_last_row(0, "");
}

/// False when the board does not take the frequency.
bool send_receive_frequency() {
    const ScopedLock lock(LOCK_SI570_USB);
    if (!board || (oscillator_moves_for_tx() && ptt_on))
        return true; // the switch back to receive will send it
    return board->set_frequency(si570_parms.receive_lo(fg.center_freq));
}

} // namespace

int si570_rx_direction() {
    return current_parms().rx.passband_direction;
}

int si570_tx_direction() {
    return current_parms().tx.passband_direction;
}

void set_si570_frequency() {
    for (open_si570(); !send_receive_frequency(); open_si570()) {
        show_last_row(
            15,
            "Si570 USB ERROR, UNABLE TO SET NEW PASSBAND-CENTER-FREQUENCY: HIT ENTER TWICE TO RETRY OR ESCAPE KEY TO EXIT ");
        await_key();
        close_si570();
        show_last_row(0, "");
    }
}

void si570_switch_frequency() {
    if (si570_tx_state != 0)
        open_si570();
    const ScopedLock lock(LOCK_SI570_USB);
    if (board && (si570_tx_state == 0 || !kill_all_flag))
        apply_tx_state(*board);
}

void si570_force_receive() {
    const bool locked = nvr_try_lock(LOCK_SI570_USB, FORCE_PATIENCE_SECONDS);
    si570_tx_state = 0;
    ptt_released = false; // whatever the board is thought to be doing
    if (const auto unit = share_of_board())
        apply_tx_state(*unit);
    if (locked)
        nvr_unlock(LOCK_SI570_USB);
}

void si570_read_key() {
    open_si570();
    const ScopedLock lock(LOCK_SI570_USB);
    hand_key_state = board && board->exchange_ptt(ptt_on).value_or(false);
}

void close_si570() {
    const ScopedLock lock(LOCK_SI570_USB);
    if (board)
        release_ptt(*board);
    replace_board(nullptr);
}

} // namespace nivora
