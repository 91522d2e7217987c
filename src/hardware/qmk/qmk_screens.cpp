/*
 * Lets the operator choose the parallel port and the acknowledge pin, and try the lines by hand.
 * The setup loads the file or the defaults, asks for the address, shows the settings again, asks
 * for the pin, saves, and only then tries to open the port. The test writes the data and control
 * lines after each key and keeps showing the status lines until X is pressed. Both work on the
 * global `qmk_parms` or the port itself, and both leave early when `kill_all_flag` is set.
 */
#include "core/base/format.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "hardware/parport/parport.h"
#include "hardware/qmk/qmk.h"
#include "hardware/qmk/qmk_units.h"
#include "hardware/usb/usb_bus.h"
#include "streams/sound/setup_log.h"

namespace nivora {
namespace {

constexpr int ERR_PARPORT_NOT_READY = 1064;
constexpr int ERR_PAR_QMK_NOT_WRITTEN = 1190;

/// Makes sure that the USB2LPT has a library. Without one the port is given up.
void qmk_select_libusb() {
    if (qmk_parms.parport != USB2LPT_ADDRESS)
        return;
    if (qmk_parms.libusb_version < 0)
        qmk_parms.libusb_version = select_libusb("USB2LPT");
    const auto version = qmk_parms.libusb_version == 1 ? LIBUSB_VERSION_1 : LIBUSB_VERSION_0;
    // The sign is tested before loading, because `version` turns a negative number into
    // LIBUSB_VERSION_0 as well.
    if (qmk_parms.libusb_version >= 0 && UsbBus::load(version, true))
        return;
    text_at_cell(5, 6, format("For USB2LPT: Install %s or %s.", LIBUSB0_FILE, LIBUSB1_FILE));
    text_at_cell(10, 9, PRESS_ANY_KEY);
    await_key();
    // With the port at 0 the tuning functions in qmk.cpp return before they queue anything for the
    // units.
    qmk_parms.parport = 0;
}

// Advances `row` by one line for the USB2LPT and by two otherwise, and leaves it on the pin line.
// The pin is shown but not logged.
void show_port(int& row) {
    const TextColour colour(LIGHT_GREEN);
    const auto show = [&row](const std::string& line) {
        text_at_cell(10, row++, line);
        setup_log("\n" + line);
    };
    if (qmk_parms.parport == USB2LPT_ADDRESS) {
        show(format("USB2LPT 1.6 IS SELECTED using %s",
                    qmk_parms.libusb_version == 1 ? LIBUSB1_FILE : LIBUSB0_FILE));
    } else {
        show(qmk_parms.parport == 0 ? "NO PARALLEL PORT DEFINED " : "STANDARD PARALLEL PORT IS SELECTED ");
        show(format("Parport address     = %d", qmk_parms.parport));
    }
    text_at_cell(10, row, format("Pin                 = %d", qmk_parms.parport_pin));
}

/// Returns the first free row.
int qmk_show_parms() {
    // Comes before the screen is cleared, since it may write its own message, wait for a key and
    // set the port to 0, which show_port must then reflect.
    qmk_select_libusb();
    nvr_clear_screen();
    text_at_cell(10, 1, "CURRENT SETTINGS FOR QMK PARPORT:");
    int row = 3;
    show_port(row);
    row += 2;
    text_at_cell(10, row++, "CURRENT CRYSTAL FREQUENCY CORRECTIONS IN HZ", LIGHT_GREEN);
    // The names bind by position, so they depend on the order of the members in QmkCorrections.
    const auto& [a, b, c, d, e] = qmk_parms.rx;
    text_at_cell(1, row++, format("RXQA   %5d", a));
    text_at_cell(1, row++, format("RXQB  %5d  %5d   %5d   %5d", b[0], b[1], b[2], b[3]));
    text_at_cell(1, row++, format("RXQC     %5d  %5d   %5d   %5d  %5d", c[0], c[1], c[2], c[3], c[4]));
    text_at_cell(1, row++, format("RXQD    %5d  %5d   %5d   %5d", d[0], d[1], d[2], d[3]));
    text_at_cell(1, row, format("RXQE    %5d  %5d   %5d   %5d  %5d", e[0], e[1], e[2], e[3], e[4]));
    return row + 2;
}

void ask_port_address() {
    const int row = qmk_show_parms();
    const std::string prompt = format("(If you have USB2LPT 1.6 enter %d) =>", USB2LPT_ADDRESS);
    text_at_cell(10, row, "Set QMK parport address in decimal numbers (lpt1=888)");
    text_at_cell(10, row + 1, prompt);
    qmk_parms.parport = enter_int(11 + static_cast<int>(prompt.size()), row + 1, 5, 0, 99999);
    if (qmk_parms.parport == USB2LPT_ADDRESS)
        qmk_parms.libusb_version = LIBUSB_NOT_CHOSEN;
}

void ask_acknowledge_pin(int row) {
    constexpr int PTT_PIN = 14;
    text_at_cell(10, row, "Set parport read pin (ACK=10):");
    // Pin 14 lies within the accepted range of 10 to 15 but is not one of the status inputs, so
    // the question is repeated.
    do
        qmk_parms.parport_pin = enter_int(42, row, 2, 10, 15);
    while (qmk_parms.parport_pin == PTT_PIN);
}

void show_bit(int place, int row, int number, bool set, int pin, Colour colour = GREY) {
    // `place` counts from the left and can differ from the bit number: status bit 5 has place 2
    // and lands in column 17.
    const int column = 11 + 3 * place;
    text_at_cell(column, row, format("%d", number), colour);
    text_at_cell(column, row + 1, set ? "1" : "0", colour);
    text_at_cell(column, row + 2, format("%d", pin), colour);
}

void show_test_labels() {
    nvr_clear_screen();
    text_at_cell(3, 4, "DATA PORT (address, output only)");
    text_at_cell(2, 6, "Enter 0 to 7 for bit to toggle");
    text_at_cell(5, 14, "Enter D to toggle data (pin 17)");
    text_at_cell(5, 15, "Enter C to toggle clock (pin 1)");
    text_at_cell(3, 22, "CONTROL PORT input pins");
    // These rows must match the ones that show_outputs and show_inputs pass to show_bit.
    for (const int row : {8, 25}) {
        text_at_cell(5, row, "Bit:");
        text_at_cell(2, row + 1, "Status:");
        text_at_cell(5, row + 2, "Pin:");
    }
}

void show_outputs(int data, int control) {
    for (int bit = 0; bit < 8; ++bit)
        show_bit(bit, 8, bit, data >> bit & 1, bit + 2);
    text_at_cell(40, 9, fit_text(qmk_unit_name(data), 12));
    // A set control bit means a low line, so both lines read H while `control` is 0.
    text_at_cell(5, 17, format("Data=%s", control & QMK_DATA_LOW ? "L" : "H"));
    text_at_cell(15, 17, format("Clock=%s", control & QMK_CLOCK_LOW ? "L" : "H"));
}

void show_inputs() {
    constexpr int FIRST_BIT = 3;
    // Indexed by bit number less FIRST_BIT: bit 6 takes entry 3, which is pin 10.
    constexpr std::array pins{15, 13, 12, 10, 11};
    // Read once, so that the five bits shown belong to the same moment.
    const int status = parport_status();
    for (int bit = FIRST_BIT; bit < 8; ++bit)
        show_bit(bit - FIRST_BIT, 25, bit, status >> bit & 1, pins[bit - FIRST_BIT],
                 1 << bit == parport_acknowledge_mask() ? LIGHT_RED : GREY);
}

} // namespace

void qmk_setup() {
    // A failed read leaves `qmk_parms` as it was, so the defaults are put in explicitly.
    if (!read_par_qmk())
        qmk_parms = {};
    ask_port_address();
    if (kill_all_flag)
        return;
    // Drawn again because the port has just been chosen; this is also where a missing USB library
    // sets it back to 0 before the file is written.
    const int row = qmk_show_parms() + 1;
    ask_acknowledge_pin(row);
    if (kill_all_flag)
        return;
    text_at_cell(10, row + 2, "Change the crystal corrections or the libusb version manually", YELLOW);
    text_at_cell(10, row + 3, format("in %s with a text editor", PAR_QMK), YELLOW);
    // Saved before the port is tried, so the choices are kept even when it fails to open.
    if (!write_par_qmk())
        return nvrerr(ERR_PAR_QMK_NOT_WRITTEN);
    text_at_cell(10, row + 5, PRESS_ANY_KEY);
    await_key();
    if (qmk_parms.parport == 0 || kill_all_flag)
        return;
    nvr_clear_screen();
    text_at_cell(10, 2, nvr_parport_ok() ? "Parallel port seems OK" : "Failed to open the parallel port.");
    text_at_cell(10, 4, PRESS_ANY_KEY);
    await_key();
}

void parport_test() {
    if (!parport_ready) {
        nvr_clear_screen();
        return show_error_text(2, ERR_PARPORT_NOT_READY); // the operator can mend it
    }
    // Toggling the lines by hand can change what the units hold. Forgetting their commands makes
    // the next tuning send them all, and the empty queue leaves qmk_clock nothing to send
    // meanwhile.
    init_qmk_units();
    show_test_labels();
    int data = 0;
    int control = 0;
    // Starting without a key makes the first pass write and show all zeros before anything is
    // pressed.
    for (int key = KEY_NONE; key != 'X' && !kill_all_flag;) {
        if (key >= '0' && key <= '7')
            data ^= 1 << (key - '0');
        // Exclusive or with 0 changes nothing, so keys other than D and C leave the control lines
        // alone, and a second D undoes the first.
        control ^= key == 'D' ? QMK_DATA_LOW : key == 'C' ? QMK_CLOCK_LOW : 0;
        show_outputs(data, control);
        parport_select_unit(data);
        parport_set_control(control);
        // The outputs stay as written while the inputs are read over and over, so a change on a
        // status pin shows without a key press.
        do {
            show_inputs();
            nvr_refresh_screen();
            nvr_sleep(10000);
            key = key_to_upper(poll_key());
        } while (key == KEY_NONE && !kill_all_flag);
    }
}

} // namespace nivora
