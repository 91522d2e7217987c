/*
 * Loads the operator's own station from its file and lets it be changed line by line on a text
 * page. `eme_state` carries the outcome of a reading to the next visit and decides whether the
 * file is read again and whether the operator is asked before editing. Edits go straight into the
 * shared `own_station`; leaving with 9 writes it out, and the state becomes EME_READY only if that
 * succeeds.
 */
#include "displays/eme/eme_setup.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/platform/files.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "displays/eme/eme_files.h"

#include <cerrno>

namespace nivora {
namespace {

constexpr int HELP_EME_SETUP = 301;

// The values are the digits that the operator types, and the first four also index
// OWN_STATION_KEYS. LINE_LOCATOR must stay last, since it bounds the loop in `show_page`, and the
// position lines must stay together at the end for the `>=` test in `edit_own_station`.
enum Line { LINE_AUTO_INIT, LINE_UTC_CORRECTION, LINE_LATITUDE, LINE_LONGITUDE, LINE_LOCATOR };

// Once `kill_all_flag` is set the wait yields KEY_NONE, whatever was pressed before.
int await_fresh_key() {
    flush_await_key();
    return kill_all_flag ? KEY_NONE : normalize_key();
}

bool operator_wants_update() {
    for (;;) {
        nvr_clear_screen();
        text_at_cell(5, 5, "Press M to update, F1 for help.");
        text_at_cell(5, 6, "Any other key to use old data.");
        const int key = await_fresh_key();
        if (!is_help_key(key))
            return key == 'M';
        help_message(HELP_EME_SETUP);
    }
}

void show_page(bool position_known) {
    // Left blank while the position is unknown, because the zeros in `own_station` would otherwise
    // show as a real place.
    const std::string locator = position_known ? locator_from_lonlat(own_station.position()) : "";
    // 45296 seconds are 754 whole minutes, shown as 12.34.
    const int minute_of_day = static_cast<int>(own_station.utc_now() / 60 % (24 * 60));
    nvr_clear_screen();
    text_at_cell(10, 0, format("Locator: %6s (%d to enter new)", locator.c_str(), LINE_LOCATOR));
    text_at_cell(
        10, 1,
        format("UTC time is %d.%02d (set correction if needed)", minute_of_day / 60, minute_of_day % 60));
    const std::string values[] = {format("%d", own_station.auto_init),
                                  format("%d", own_station.utc_correction),
                                  format("%f", own_station.latitude), format("%f", own_station.longitude)};
    for (int line = 0; line < LINE_LOCATOR; ++line)
        text_at_cell(0, 2 + line, format("%d  %s  [%s]", line, OWN_STATION_KEYS[line], values[line].c_str()));
    text_at_cell(8, 9, "Enter line number to change.");
    text_at_cell(8, 10, "(9 to save and exit)");
    text_at_cell(8, 11, "(X to leave without saving)");
}

std::string ask_for(Line line) {
    constexpr int ROW = 12;
    const std::string prompt =
        format("Enter new value for %s", line == LINE_LOCATOR ? "Locator" : OWN_STATION_KEYS[line]);
    text_at_cell(8, ROW, prompt);
    text_at_cell(8, ROW + 1, "X, or Enter alone, keeps the old value", GREY);
    // The prompt begins in column 8, so the input starts two columns after its end.
    const std::string typed = enter_file_name(static_cast<int>(prompt.size()) + 10, ROW);
    // Empty text makes `set_line` return false without a change, and so the old value stays.
    return typed == "X" || typed == "x" ? std::string{} : typed;
}

/// Tells whether `typed` could be used.
bool set_line(Line line, std::string_view typed) {
    // An empty locator falls through to `take_number`, which finds nothing, so the last branch
    // below is reached for the longitude alone.
    if (line == LINE_LOCATOR && !typed.empty()) {
        const GeoPosition position = lonlat_from_locator(typed);
        own_station.latitude = static_cast<float>(position.latitude);
        own_station.longitude = static_cast<float>(position.longitude);
        return true;
    }
    const auto number = take_number(typed);
    if (!number)
        return false;
    // A value beyond the limit becomes 0, not the limit: latitude 95 gives 0. The limits equal
    // those in `parse_own_info`; wider ones here would let a file be saved that is refused when
    // read.
    const auto within = [](double value, double limit) { return std::abs(value) <= limit ? value : 0; };
    if (line == LINE_AUTO_INIT)
        own_station.auto_init = saturate(*number) != 0;
    else if (line == LINE_UTC_CORRECTION)
        own_station.utc_correction = saturate(within(std::trunc(*number), 23));
    else if (line == LINE_LATITUDE)
        own_station.latitude = static_cast<float>(within(*number, 90));
    else
        own_station.longitude = static_cast<float>(within(*number, 180));
    return true;
}

/// True when the operator leaves by saving.
bool edit_own_station() {
    bool position_known = eme_state == EME_READY;
    // Clears what an earlier reading or edit left behind, so that it is not saved as if it had
    // been entered now.
    if (!position_known)
        own_station = {};
    while (!kill_all_flag) {
        show_page(position_known);
        const int key = flush_await_key();
        if (key == '9')
            return true;
        if (key_to_upper(key) == 'X')
            return false;
        if (key >= '0' && key <= '0' + LINE_LOCATOR) {
            const auto line = static_cast<Line>(key - '0');
            position_known |= set_line(line, ask_for(line)) && line >= LINE_LATITUDE;
        }
    }
    return false;
}

} // namespace

// In state EME_NO_DATA this counts as the program's start: with an "Auto init" of 0 the rest of
// the file is not looked at, and the state becomes EME_NOT_STARTED. A later call from that state
// reads the whole file.
void read_own_info() {
    const bool at_start = eme_state == EME_NO_DATA;
    // Set before reading, so that a missing, unreadable or damaged file leaves this state behind.
    eme_state = EME_NO_DATA;
    int error = 0;
    const auto text = read_text_file(own_info_path(), 1 << 26, &error);
    // A missing file is normal before the first save and gets no message.
    if (!text && error == ENOENT)
        return;
    const std::optional<OwnStation> station = text ? parse_own_info(*text, at_start) : std::nullopt;
    if (station) {
        own_station = *station;
        eme_state = at_start && station->auto_init == 0 ? EME_NOT_STARTED : EME_READY;
        return;
    }
    // A file that is there but cannot be read is not taken for a missing one without a word.
    nvr_clear_screen();
    text_at_cell(5, 5,
                 format(text ? "Data error in file %s" : "Could not read file %s", own_info_path().c_str()));
    if (!text)
        text_at_cell(5, 6, error_text(error));
    text_at_cell(8, 8, "PRESS ANY KEY");
    await_fresh_key();
}

void eme_setup_screen() {
    // From EME_NO_DATA another reading would count as a start again, so the editor opens with
    // empty values instead.
    if (eme_state != EME_NO_DATA)
        read_own_info();
    // The reading above may have changed the state, so it is tested afresh; after a damaged file
    // there are no old data to offer.
    if (eme_state == EME_READY && !operator_wants_update())
        return;
    // A damaged or missing list leaves the old database and still saves the position.
    if (edit_own_station() && save_eme_files())
        eme_state = EME_READY;
}

} // namespace nivora
