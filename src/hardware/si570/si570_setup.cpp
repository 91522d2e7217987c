/*
 * Runs two operator screens for an Si570 board: the receive menu and the questions for
 * transmission. Both start by closing the board in use and reading par_si570 afresh. The receive
 * menu then repeats one cycle: draw everything from the parameters, with a new search for the
 * board, take a key, change a value, write the file. The waiting loops here end when the program
 * is being killed, and from then on the file is left alone, since an answer cut short may not be a
 * real one.
 */
#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/device_codes.h"
#include "core/params/ui.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "hardware/si570/si570.h"
#include "hardware/si570/si570_board.h"

#include <algorithm>

namespace nivora {
namespace {

// What the chip can make. Only its faster grades go beyond the middle figure.
constexpr int CHIP_MIN_KHZ = 3500;
// Going above this only brings advice, not an error.
constexpr int SLOW_CHIP_MAX_KHZ = 210000;
// Also the highest value that the two frequency questions accept.
constexpr int CHIP_MAX_KHZ = 945000;

// Keeps the line numbers within 0 to 15, which fit the two-character entry.
constexpr std::size_t MAX_LISTED_BOARDS = 16;
constexpr int VALUE_COLUMN = 38;

// Gives the parameters with a library chosen. The question comes up only while the file holds a
// negative version, as it does after the defaults were restored.
Si570Parameters si570_select_libusb() {
    // Closing also releases the PTT, so a setup never starts with the transmitter keyed through an
    // open board.
    close_si570();
    Si570Parameters parameters = read_par_si570();
    if (parameters.libusb_version < 0)
        parameters.libusb_version = select_libusb("SI570");
    else
        UsbBus::load(si570_libusb_version(parameters), true);
    if (!kill_all_flag)
        write_par_si570(parameters);
    return parameters;
}

// The entry allows -1 to 1, but 0 is no direction and is asked again. A result of 0 therefore
// means that the program is being killed, and must not be saved.
int ask_direction(int column, int row) {
    int direction = 0;
    while (direction == 0 && !kill_all_flag)
        direction = enter_int(column, row, 2, -1, 1);
    return direction;
}

// Other keys are passed over. A kill before an answer counts as no.
bool answers_yes() {
    int key = KEY_NONE;
    while (key != 'Y' && key != 'N' && !kill_all_flag)
        key = await_cmd_key();
    return key == 'Y';
}

// Holds the parameters as edited so far. Drawing starts from them each time, so a handler only has
// to change the value and need not touch the screen it came from.
class ReceiveSetup {
public:
    // Every accepted change is written at once, so leaving with X has nothing left to save. A key
    // that changes nothing only causes a new drawing.
    void run() {
        while (!kill_all_flag) {
            show();
            const int key = await_cmd_key();
            if (key == 'X')
                return;
            if (change(key) && !kill_all_flag)
                write_par_si570(parms_);
        }
    }

private:
    // Fetched anew for each use, so a library chosen with F counts from the next drawing on. Gives
    // null when it can't be loaded, which the callers test.
    std::shared_ptr<UsbBus> bus() const { return UsbBus::load(si570_libusb_version(parms_), false); }
    // Decides on the serial number line, the selection mode and the keys B and C alike, so the
    // menu and the keys agree.
    bool has_serial_numbers() const { return rx_.firmware != FIRMWARE_FIFI; }

    void line(std::string_view text, Colour colour = GREY) { text_at_cell(2, row_++, text, colour); }

    // The value starts 36 columns after the label, so a longer label would be written over.
    void value(std::string_view label, std::string_view text, Colour colour = LIGHT_GREEN) {
        text_at_cell(2, row_, label);
        text_at_cell(VALUE_COLUMN, row_++, text, colour);
    }

    // The parts share `row_`, each going on where the last one stopped, so their order here is
    // their order on the screen.
    void show() {
        nvr_clear_screen();
        text_at_cell(2, 1, "CURRENT SETUP FOR RX 'SI570 USB DEVICE' ", YELLOW);
        row_ = 3;
        value("SI570 firmware-type               =",
              rx_.firmware == FIRMWARE_FIFI     ? "FiFi-SDR firmware"
              : rx_.firmware == FIRMWARE_WIDGET ? "SDR-Widget firmware"
                                                : "KT4WQX/RBOLMN firmware",
              YELLOW);
        const int version = parms_.libusb_version;
        value("Run-time library                  =",
              version == 0   ? LIBUSB0_FILE
              : version == 1 ? LIBUSB1_FILE
                             : "Not installed",
              GREY);
        show_board();
        show_frequencies();
        show_menu();
    }

    // The board is held only while this part is drawn. `board` is declared after `usb` and so goes
    // first, while the bus is still held.
    void show_board() {
        const auto usb = bus();
        auto board = usb ? find_si570(*usb, parms_) : std::nullopt;
        constexpr const char* LABEL = "USB serialID / Firmware version   =";
        const bool fixed = rx_.usb_index != 0;
        // A missing board and a failed read of the number give the same message here.
        if (!has_serial_numbers()) {
            if (const auto svn = board ? board->svn_number() : std::nullopt)
                value("Firmware version                  =", format("(SVN) %i", *svn));
            else
                line("could not open FiFi-SDR device, probably not connected", LIGHT_RED);
            return;
        }
        if (board)
            value(LABEL, format("%.20s / Firmware version %s", board->serial().c_str(),
                                board->firmware_version().c_str()));
        else if (fixed)
            value(LABEL,
                  parms_.si570_fixed_serial() + " could not open device, device probably not connected",
                  LIGHT_RED);
        else
            value(LABEL, "Could not detect a Si570 USB device, probably NO device connected", LIGHT_RED);
        value("USB device selection mode         = ",
              fixed ? "STATIC ( => Nivora uses a fixed predefined device )"
                    : "DYNAMIC ( => Nivora uses the first detected device )");
    }

    // Uses `transmit_lo`, so the range shown leaves out the crystal error. The defaults, 1800 to
    // 29700 kHz with a multiplier of 4, give 7.2 to 118.8 MHz.
    void show_frequencies() {
        const double from_khz = 1000 * parms_.transmit_lo(0.001 * rx_.min_khz);
        const double to_khz = 1000 * parms_.transmit_lo(0.001 * rx_.max_khz);
        value("Si570 min receive frequency (Khz) = ", format("%i Khz", rx_.min_khz));
        value("Si570 max receive frequency (Khz) = ", format("%i Khz", rx_.max_khz));
        value("Si570 Rx passband direction       = ", format("%i", rx_.passband_direction));
        ++row_;
        value("Si570 LO frequency multiplier     = ", format("%6.6f", parms_.si570_lo_factor()));
        value("Si570 LO frequency error (ppb)    = ", format("%d", rx_.crystal_ppb));
        value("Si570 LO frequency offset (Khz)   = ", format("%i Khz", rx_.lo_offset_khz));
        value("Si570 resulting LO range (Mhz)    = ",
              format("from %3.6f to %3.6f Mhz", from_khz / 1000, to_khz / 1000));
        show_range_warnings(saturate_round(from_khz), saturate_round(to_khz));
    }

    void show_range_warnings(int from_khz, int to_khz) {
        // The tests are independent, so one range can bring several warnings, for example when
        // both ends lie below the chip's limit.
        const std::pair<bool, const char*> checks[] = {
            {from_khz < CHIP_MIN_KHZ, "Invalid 'from' frequency: should be >= 3500 Khz ! "},
            {from_khz > CHIP_MAX_KHZ, "Invalid 'from' frequency:   should be <= 945000 Khz ! "},
            {to_khz < CHIP_MIN_KHZ, "Invalid 'to' frequency: should be >= 3500 Khz ! "},
            {to_khz > CHIP_MAX_KHZ, "Invalid 'to' frequency: should be <= 945000 Khz ! "},
        };
        const int first_row = row_;
        for (const auto& [failed, warning] : checks)
            if (failed)
                line(warning, LIGHT_RED);
        // A moved row means that at least one test failed. The advice about the chip's grade is
        // given only when none did: with a multiplier of 4 and no offset, a maximum of 52500 kHz
        // makes exactly 210000 and passes silently, while 52501 makes 210004 and brings it up.
        if (row_ != first_row)
            line("CHECK FREQUENCY PARAMETERS", LIGHT_RED);
        else if (to_khz > SLOW_CHIP_MAX_KHZ)
            line("Make sure your Si570 chip can handle frequencies > 210000 Khz !", LIGHT_MAGENTA);
    }

    void show_menu() {
        row_ += 3;
        line("SELECT MENU OPTION TO CHANGE SETUP PARAMETERS OR TO EXIT:", YELLOW);
        line("A = Change SI570 firmware-type (KT4WQX,FiFi-SDR,SDR-Widget).");
        if (has_serial_numbers()) {
            line("B = Set selection-mode to DYNAMIC.");
            line("C = Set selection-mode to STATIC and select a 'predefined Si570 USB device'.");
        }
        for (const char* choice :
             {"D = Change MIN RECEIVE frequency.", "E = Change MAX RECEIVE frequency.",
              "F = Change run-time library.", "H = Change PASSBAND DIRECTION.", "",
              "I = Change LO FREQUENCY MULTIPLIER.", "J = Change LO FREQUENCY OFFSET.",
              "K = Change LO FREQUENCY ERROR.", "", "L = RESTORE default parameters.", "X = EXIT."})
            line(choice);
    }

    /// A question on a screen of its own. The entry goes on the last of the lines, whose row is returned.
    int ask(const char* heading, std::initializer_list<const char*> lines) {
        // The first line goes on row 4, so three lines return row 6. The callers' entry columns
        // are fitted to the length of the last line: 50 characters from column 6 end at 55, and
        // the entry stands at 57. Changing such a text means changing its column too.
        nvr_clear_screen();
        text_at_cell(6, 2, heading, LIGHT_CYAN);
        row_ = 3;
        for (const char* text : lines)
            text_at_cell(6, ++row_, text);
        return row_;
    }

    /// False for a key that means nothing.
    bool change(int key) {
        // The result decides whether `run` writes the file.
        switch (key) {
        case 'A':
            // Steps through 1, 2, 3 and back to 1. A number outside that range, as a damaged file
            // might hold, also becomes 1.
            rx_.firmware =
                rx_.firmware == FIRMWARE_KT4WQX || rx_.firmware == FIRMWARE_FIFI ? rx_.firmware + 1 : 1;
            break;
        case 'B': rx_.usb_index = has_serial_numbers() ? 0 : rx_.usb_index; break;
        // When no board is found this gives false, and the file stays as it was.
        case 'C': return has_serial_numbers() && choose_board();
        case 'D': ask_lowest_frequency(); break;
        case 'E': ask_highest_frequency(); break;
        case 'F': parms_.libusb_version = select_libusb("SI570"); break;
        case 'H': ask_passband_direction(); break;
        case 'I': ask_multiplier(); break;
        case 'J': ask_offset(); break;
        case 'K': ask_crystal_error(); break;
        // This also sets the library to -1. The screen then shows it as not installed until F is
        // used or a setup is started again.
        case 'L': parms_.restore_defaults(); break;
        default: return false;
        }
        return true;
    }

    // Stores the serial number of a board that is connected now. From then on the search accepts
    // only a board with that number, until B returns to the first one found.
    bool choose_board() {
        ask("SETTING USB DEVICE SELECTION MODE TO STATIC:",
            {"", "", "Select a 'fixed predefined Si570 USB device' from list:"});
        // Fills the first of the blank lines left above, so that the operator sees something
        // during the search. The list itself starts below the heading on row 6.
        text_at_cell(6, 4, "Looking for available Si570 USB devices:", LIGHT_CYAN);
        const auto usb = bus();
        Si570List list = usb ? list_si570(*usb, parms_) : Si570List{};
        if (list.boards.empty()) {
            text_at_cell(6, row_ + 2, "No Si570 USB devices found", LIGHT_RED);
            text_at_cell(6, row_ + 4,
                         list.fault == UsbScan::NONE ? "Hit any key to go back "
                                                     : "USB IO-ERROR, Hit any key to go back",
                         LIGHT_RED);
            await_key();
            return false;
        }
        const int count = static_cast<int>(std::min(list.boards.size(), MAX_LISTED_BOARDS));
        for (int i = 0; i < count; ++i)
            text_at_cell(6, ++row_,
                         format("%2d ->  serialID = %.20s ( Firmware version %s )", i,
                                list.boards[i].serial().c_str(), list.boards[i].firmware_version().c_str()));
        text_at_cell(6, row_ + 2, "Enter line number >");
        // The index relies on the limits given to the entry, 0 to `count - 1`, and on the return
        // above, which keeps `count` from being 0 here.
        parms_.fix_serial(list.boards[enter_int(26, row_ + 2, 2, 0, count - 1)].serial());
        return true;
    }

    void ask_lowest_frequency() {
        const int row = ask(
            "CHANGING MIN RECEIVE FREQUENCY:",
            {"Make sure that ((min receive frequency * LO freq multiplier) - LO freq offset) >= 3500 Khz ",
             "3500 Khz being the lower frequency limit for Si570 devices.",
             "Enter new value for min receive frequency in Khz >"});
        // Keeps the minimum from passing the maximum: with a maximum of 29700, an entry of 50000
        // is stored as 29700.
        rx_.min_khz = std::min(enter_int(57, row, 6, 0, CHIP_MAX_KHZ), rx_.max_khz);
    }

    void ask_highest_frequency() {
        const int row =
            ask("CHANGING MAX RECEIVE FREQUENCY:",
                {"Make sure that ((max receive frequency * LO freq multiplier) - LO freq offset) ",
                 "is less than the upper frequency limit of your Si570 device.",
                 "Enter new value for max receive frequency in Khz >"});
        // The counterpart: with a minimum of 1800, an entry of 1000 becomes 1800. To move the
        // whole range up, the maximum has to be changed first.
        rx_.max_khz = std::max(enter_int(57, row, 6, 0, CHIP_MAX_KHZ), rx_.min_khz);
    }

    void ask_passband_direction() {
        const int row =
            ask("CHANGING PASSBAND DIRECTION:",
                {"Toggling between 1 and -1  allows to reverse the spectrum displayed on the waterfall graph",
                 "Enter new value for passband direction ( 1 or -1 ) >"});
        rx_.passband_direction = ask_direction(60, row);
    }

    void ask_multiplier() {
        const int row = ask("CHANGING LO MULTIPLIER:", {"Use 4 for Softrock", "2 for UHFSDR and IQ+",
                                                        "1 for LO without frequency divider.",
                                                        "Enter new LO multiplier (between 0.1 and  64.0) >"});
        // Stored in thousandths, so 1.5 becomes 1500. The small addition lifts a product that
        // falls a hair short of its whole number before it becomes an integer.
        rx_.lo_multiplier = saturate(1000 * enter_float(56, row, 8, 0.1, 64) + 1e-6);
    }

    void ask_offset() {
        const int row = ask(
            "CHANGING LO FREQUENCY OFFSET:",
            {"Use 0 for receivers with zero IF like Softrock, or plus or minus the IF-value for non-zero-IF receivers ",
             "Enter new value for LO frequency offset in Khz >"});
        // Either sign is allowed. A positive offset lowers the oscillator, by the offset times the
        // multiplier.
        rx_.lo_offset_khz = enter_int(55, row, 7, -CHIP_MAX_KHZ, CHIP_MAX_KHZ);
    }

    void ask_crystal_error() {
        const int row = ask("CHANGING crystal frequency error in parts per billion:",
                            {"Enter new value for error in ppb >"});
        // A positive error lowers the frequency asked for in reception: 1000 ppb takes 14 Hz off
        // 14 MHz, before the multiplier.
        rx_.crystal_ppb = enter_int(41, row, 8, -50000000, 5000000);
    }

    // Creating the object already closes the board and may ask for the library. This member must
    // stay ahead of `rx_`, which refers into it; for the same reason a copy of the object would go
    // on editing the first one's parameters.
    Si570Parameters parms_ = si570_select_libusb();
    Si570Side& rx_ = parms_.rx;
    int row_ = 0;
};

/// The transceiver mode, or nothing when two boards could not be told apart. Moves `row` past the questions.
std::optional<int> ask_transceiver_mode(const Si570Parameters& parameters, int& row) {
    // Sharing one unit is offered only when the receiver is an Si570 with this firmware. Otherwise
    // the answer is 0 and `row` keeps the caller's value.
    if (ui.rx_soundcard_radio != RADIO_SI570 || parameters.rx.firmware != FIRMWARE_KT4WQX)
        return 0;
    text_at_cell(2, 8, "SI570 with KT4WQX/RBOLMN firmware selected for RX.");
    text_at_cell(3, 9, "Do you want to use the same unit for TX? (Y/N)");
    if (answers_yes()) {
        text_at_cell(3, 12, "Two modes are possible for Tx frequency:");
        text_at_cell(3, 14, "1 = LO fixed (by Rx), Tx audio variable.");
        text_at_cell(3, 15, "2 = Tx audio fixed, LO(Si570) different for Rx and Tx.");
        text_at_cell(3, 17, "Select 2 if using more than 1 W. Use a lowpass filter between");
        text_at_cell(3, 18, "soundcard and radio to eliminate noise with mode 2 above 1 W.");
        text_at_cell(15, 20, "=>");
        row = 22;
        // With 2 the oscillator is retuned at each switch between receive and transmit; with 1 it
        // stays where reception put it.
        return enter_int(18, 20, 1, 1, 2);
    }
    row = 14;
    // A receiver tied to a serial number can't be confused with a second board. With "the first
    // board found" it could, so the operator is sent to fix the number first.
    if (parameters.rx.usb_index != 0)
        return 0;
    text_at_cell(3, 12, "To use different si570 chips for Rx and Tx you must set the Rx");
    text_at_cell(3, 13, "selection-mode to STATIC");
    text_at_cell(3, 15, "Use 'U' in the main menu, then 'D'.");
    text_at_cell(3, 17, PRESS_ANY_KEY);
    await_key();
    return {};
}

} // namespace

void si570_setup() {
    ReceiveSetup().run();
}

// The mode goes to `ui`, and the direction to the transmit side of par_si570, whose receive side
// is written back as it was read.
void si570_tx_setup() {
    Si570Parameters parameters = si570_select_libusb();
    nvr_clear_screen();
    int row = 10;
    const auto mode = ask_transceiver_mode(parameters, row);
    // -1 marks a setup that could not be finished; the direction and the pilot tone are then not
    // asked for.
    ui.transceiver_mode = mode.value_or(-1);
    if (!mode)
        return;
    text_at_cell(6, row, "Tx passband direction ( 1 or -1 ) >");
    parameters.tx.passband_direction = ask_direction(42, row);
    // Reset first, so that an earlier choice of the pilot tone does not live on in a mode where
    // the question is not asked.
    ui.ptt_control = 0;
    if (mode == 1) {
        text_at_cell(6, row + 2, "Use pilot tone to control PTT? (Y/N) =>");
        ui.ptt_control = answers_yes();
    }
    // After a kill the direction may be 0, which must not reach the file.
    if (!kill_all_flag)
        write_par_si570(parameters);
}

} // namespace nivora
