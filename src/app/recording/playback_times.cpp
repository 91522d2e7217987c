/*
 * Lets the operator set where playback of the open recording starts and stops, with playback
 * paused meanwhile. Entries are times of day, while the player is given seconds from the start of
 * the file; seconds_into_file converts between them. The start is asked first, and the stop only
 * once a start has been taken.
 */
#include "app/recording/playback_times.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/base/scope_exit.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/saved_screen.h"
#include "core/screen/text.h"
#include "streams/recording/playback.h"
#include "wideband/waterfall_axis.h"

#include <algorithm>
#include <cstdio>

namespace nivora {
namespace {

constexpr int SECONDS_PER_DAY = 86400;

// Hours run on past midnight instead of wrapping: 90000 seconds give "25.00.00".
std::string clock_text(std::int64_t seconds) {
    return format("%02d.%02d.%02d", saturate(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}

/// The lines made so far would get the time stamps of the new position.
void blank_waterfall_memory() {
    WaterfallStore& store = wg_waterfall_memory;
    // Held through the whole loop, so that the range of lines and their contents are used under
    // one lock.
    const auto held = store.lock();
    for (std::int64_t line = store.oldest_line(); line < store.lines_made(); ++line)
        std::ranges::fill(store.line(line), WATERFALL_NO_DATA);
}

/// Asks until `accept` takes the entry. False when the operator gives up.
template <class Accept>
bool ask_time(int row, std::string_view question, Accept accept) {
    for (;;) {
        clear_rows(row, row + 3);
        text_at_cell(0, row, question);
        const std::optional<std::string> entry = enter_clock_time(static_cast<int>(question.size()) + 2, row);
        // No value means that the operator gave up. An empty entry is a value, and `accept`
        // decides what it stands for.
        if (stop_requested(THREAD_CMDS) || !entry)
            return false;
        if (accept(*entry))
            return true;
        text_at_cell(10, row + 2, "ERROR", LIGHT_RED);
        text_at_cell(10, row + 3, PRESS_ANY_KEY);
        // X gives up here too; another key clears the rows and asks again.
        if (await_cmd_key() == 'X')
            return false;
    }
}

bool ask_start(int start_of_file, int length) {
    return ask_time(12, "Start playback at (hh.mm.ss):", [=](const std::string& entry) {
        // An entry before the file's start wraps into the next day. For a file from 10.00.00,
        // "09.59.59" becomes 86399 and is refused unless the recording is longer than that.
        const std::optional<int> start = entry.empty() ? 0 : seconds_into_file(entry, start_of_file);
        if (entry.empty())
            text_at_cell(31, 12, "Starting from beginning of file");
        else if (!start || *start >= length)
            return false;
        set_playback_start(*start);
        return true;
    });
}

void ask_stop(int start_of_file, int length) {
    ask_time(14, "Stop playback at (hh.mm.ss):", [=](const std::string& entry) {
        const std::optional<int> stop = entry.empty() ? length : seconds_into_file(entry, start_of_file);
        // A stop at or beyond the end becomes PLAY_TO_THE_END, and so does an empty entry, which
        // stands for `length`. An unreadable entry sets nothing and is asked for again.
        if (stop)
            set_playback_stop(*stop < length ? *stop : PLAY_TO_THE_END);
        return stop.has_value();
    });
}

} // namespace

std::optional<int> seconds_into_file(std::string_view entry, int start_of_file) {
    int hours = 0, minutes = 0, seconds = 0;
    // The character test comes first because sscanf would let signs and blanks through.
    if (entry.find_first_not_of("0123456789.") != std::string_view::npos ||
        std::sscanf(std::string(entry).c_str(), "%02d.%02d.%02d", &hours, &minutes, &seconds) != 3 ||
        hours > 24 || minutes > 60 || seconds > 60)
        return std::nullopt;
    const int offset = hours * 3600 + minutes * 60 + seconds - start_of_file;
    // A recording may run past midnight. With a start at 23.50.00 (85800), "00.10.00" (600) gives
    // -85200, and a day added makes 1200 seconds.
    return offset < 0 ? offset + SECONDS_PER_DAY : offset;
}

void edit_playback_times() {
    playback_pause_flag = true;
    const ScopeExit resume([] { playback_pause_flag = false; });
    // Declared after `resume`, so it is destroyed first, while playback is still paused.
    const SavedScreen saved;
    nvr_clear_screen();
    blank_waterfall_memory();

    // A negative start time is taken as 0, which keeps the remainder below within a day.
    const auto start = std::max<std::int64_t>(saturate_round<std::int64_t>(playback_start_time), 0);
    const auto start_of_file = static_cast<int>(start % SECONDS_PER_DAY);
    const int length = saturate_round(playback_duration());
    text_at_cell(10, 3, "EDIT times for playback of recorded file. (X to return)", WHITE);
    text_at_cell(20, 5, playback_name(), YELLOW);
    text_at_cell(0, 8, format("Day since Epoch=%d", saturate(start / SECONDS_PER_DAY)));
    text_at_cell(0, 9, "File starts at: " + clock_text(start_of_file));
    text_at_cell(7, 10, "ends at: " + clock_text(std::int64_t{start_of_file} + length));

    // Giving up at the first question leaves both times alone; giving up at the second keeps the
    // new start.
    if (ask_start(start_of_file, length))
        ask_stop(start_of_file, length);
}

} // namespace nivora
