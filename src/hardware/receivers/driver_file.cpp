/*
 * Checks parameter files for the display, writes them for the set-ups and prints single lines of
 * them. Reading faults come back as numbers, whereas a failed write ends the dialogue.
 */
#include "hardware/receivers/driver_file.h"

#include "core/screen/frame_buffer.h"
#include "core/screen/notices.h"
#include "core/screen/text.h"
#include "streams/sound/setup_log.h"

namespace nivora {

int read_for_display(const char* file, const Lines& lines) {
    const ParFileResult result = read_par_file(file, lines);
    if (result.fault == ParFileResult::MISSING)
        return -1;
    // Negative codes cannot be confused with line numbers, which start at 1.
    if (result.fault == ParFileResult::TOO_LARGE)
        return -2;
    if (!result)
        return result.line + 1;
    const Parameter* bad = first_outside_limits(lines);
    // The pointer's distance from the start of `lines` gives the index, so the third parameter is
    // reported as 3.
    return bad && !bad->limits.exactly ? static_cast<int>(bad - lines.data()) + 1 : 0;
}

void write_or_give_up(const char* file, const Lines& lines) {
    int error = 0;
    if (write_par_file(file, lines, {}, &error))
        return;
    nvr_clear_screen();
    file_create_error(file, 5, error);
    // The error is already on the screen, so nothing is left for attempt to show.
    throw Abandoned{};
}

void show_parms_line(int row, const std::string& text, Logged logged) {
    set_text_colour(GREY);
    text_at_cell(24, row, text);
    if (logged == Logged::YES)
        setup_log("\n" + text);
}

} // namespace nivora
