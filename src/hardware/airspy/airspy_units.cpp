/*
 * Holds the set-up questions and texts that the Airspy and the Airspy HF+ share. Each question
 * draws from the caller's row and moves it on, and giving up is signalled by throwing Abandoned,
 * which unwinds the caller's dialogue.
 */
#include "hardware/airspy/airspy_units.h"

#include "core/platform/clock.h"
#include "core/screen/keyboard.h"
#include "core/threads/kill.h"

namespace nivora {

std::string serial_text(AirspySerial serial) {
    return format("0x%08X%08X", serial[0], serial[1]);
}

void await_airspy(int column, const std::function<std::string()>& open) {
    constexpr int ROW = 5;
    constexpr std::string_view TURNING_BAR = "-/|\\";
    std::size_t turn = 0;
    for (std::string complaint; !(complaint = open()).empty(); ++turn) {
        text_at_cell(column, ROW, complaint + TURNING_BAR[turn % TURNING_BAR.size()]);
        text_at_cell(column, ROW + 1, "Waiting for it to be plugged in. Any key gives up.");
        nvr_refresh_screen();
        nvr_sleep(100'000);
        if (kill_all_flag || poll_key() != KEY_NONE)
            throw Abandoned{};
    }
    clear_rows(ROW, ROW + 1);
}

// The numbers shown are indexes into `serials`, not places in the shortened list: of three units
// with 1 taken, 0 and 2 are offered. At least one unit must remain to be offered.
int choose_airspy(const std::vector<AirspySerial>& serials, int& row, int taken) {
    std::vector<int> offered;
    for (int i = 0; i < std::ssize(serials); ++i)
        if (i != taken)
            offered.push_back(i);
    for (const int i : offered)
        text_at_cell(3, row++, format("%2d: serial no = %s", i, serial_text(serials[i]).c_str()));
    const int question_row = row + 1;
    row += 3;

    if (offered.size() == 1) {
        text_at_cell(5, question_row, "Airspy device autoselected");
        return offered.front();
    }
    // The limits of the prompt run from 0 to the last offered index, so `taken` can still be typed
    // and the question is then repeated.
    for (;;) {
        const int choice =
            ask_int(5, question_row, "Select device by line number.", {35, 2, 0, offered.back()});
        if (choice != taken)
            return choice;
    }
}

int choose_airspy_rate(const std::vector<std::uint32_t>& rates, int& row) {
    require(!rates.empty(), ERR_AIRSPY_RATE);
    const int last = static_cast<int>(rates.size()) - 1;
    for (int i = 0; i <= last; ++i)
        text_at_cell(2, row++, format("%2d  %d Hz", i, rates[i]));
    ++row;
    return last == 0 ? 0 : ask_int(2, row, "Select rate by line number.", {30, 2, 0, last});
}

void give_up_airspy(int column, int row, const std::string& reason) {
    text_at_cell(column, row, reason);
    await_key();
    throw Abandoned{};
}

// Takes the correction out again to show the nominal rate. One unit of freq_adjust is 10 ppb: at
// 100, a rate of 10000010 Hz is shown as 10.000 with 1000 ppb.
std::string airspy_rate_line(double corrected_rate_hz, int freq_adjust) {
    return format("Sampling rate      = %.3f Mhz, Xtal adjust = %.0f ppb",
                  corrected_rate_hz * (1 - freq_adjust * 1e-8) * 1e-6, freq_adjust * 10.0);
}

} // namespace nivora
