/*
 * Lets the operator set the starting polarization record from the keyboard. Each pass shows the
 * settings in `pg`, waits for a key and changes one of them, so the next pass shows the result.
 * The values stay in memory until S derives the coefficients and saves the record; leaving through
 * kill_all_flag writes nothing.
 */
#include "core/base/format.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "displays/common/angles.h"
#include "displays/polarization/pg_record.h"
#include "displays/polarization/polarization_window.h"

namespace nivora {
namespace {

constexpr int PROMPT_COLUMN = 10;
constexpr int PROMPT_ROW = 19;

void show_settings() {
    constexpr int COLUMN = 5;
    nvr_clear_screen();
    text_at_cell(COLUMN, 5, "INIT POLARISATION PARAMETERS FOR TWO CHANNEL RADIO", YELLOW);
    int row = 8;
    for (const std::string& line : {
             format("A => Angle for channel 1 (0=Hor.) %.1f deg", pg.angle),
             format("B => Phase for channel 2          %.1f deg", pg.ch2_phase),
             format("C => Amplitude for channel 2      %.1f dB", pg.ch2_amp),
             format("D => Toggle adjust mode           %s", pg.adapt == POL_ADAPTIVE ? "Auto" : "Man"),
             format("E => Start polarization           %d", pg.startpol),
             format("F => Initial averaging            %d", pg.avg.load()),
             format("H => Toggle phasing graph         %s", pg.enable_phasing != 0 ? "ON" : "OFF"),
         })
        text_at_cell(COLUMN, row++, line, GREY);
    text_at_cell(COLUMN, row + 1, "S => Save to disk and exit", GREY);
}

/// Writes the prompt and returns the column of the field behind it.
int prompt(std::string_view text) {
    text_at_cell(PROMPT_COLUMN, PROMPT_ROW, text);
    return PROMPT_COLUMN + static_cast<int>(text.size()) + 1;
}

float ask_float(std::string_view text, double minimum, double maximum) {
    return static_cast<float>(enter_float(prompt(text), PROMPT_ROW, 7, minimum, maximum));
}

int ask_int(std::string_view text, int minimum, int maximum) {
    // Four characters are enough for the highest limit asked for here, 1000.
    return enter_int(prompt(text), PROMPT_ROW, 4, minimum, maximum);
}

} // namespace

void pol_setup_screen() {
    // The result is not needed: without a valid file `pg` holds the defaults, and the operator
    // edits those.
    read_pg();
    while (!kill_all_flag) {
        show_settings();
        switch (await_cmd_key()) {
        case 'A': pg.angle = ask_float("Angle: 0=Hor, 90=V =>", 0, 90); break;
        case 'B': pg.ch2_phase = ask_float("Ch2 phase (deg) =>", -360, 360); break;
        case 'C': pg.ch2_amp = ask_float("Ch2 ampl (dB) =>", -30, 30); break;
        case 'D': pg.adapt = pg.adapt ^ 1; break;
        case 'E': pg.startpol = ask_int("Start polarization:", 0, 179); break;
        case 'F': pg.avg = ask_int("Averages:", 1, 1000); break;
        case 'H': pg.enable_phasing = pg.enable_phasing ^ 1; break;
        case 'S':
            // Adding the antenna's angle makes the window show startpol as the tilt, since
            // draw_polarization() subtracts it again. With 30 and 45 the weights belong to 75
            // degrees: c1 is 0.259, c2 is 0.966, and c3 is 0 for a plane polarization.
            set_weights(pg, PolWeights::from_angles(radians(pg.startpol + double{pg.angle}), 0));
            return save_pg();
        }
    }
}

} // namespace nivora
