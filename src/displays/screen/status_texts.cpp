/*
 * Keeps the texts at the screen edges current: processor and thread loads, squelch state, test
 * modes with three lamps, recording flags and the A/D margin. update() runs on each detailed pass
 * and compares most values with those last shown, so unchanged texts cost little. The thread loads
 * and the test-mode texts may compete for the last row: test_mode_columns tells the load list how
 * far to the right it may reach, so the loads must be blanked before that width changes.
 */
#include "displays/screen/status_texts.h"

#include "core/base/format.h"
#include "core/params/bg.h"
#include "core/params/readout_flags.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/platform/processor.h"
#include "core/screen/background_texts.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/placement.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "displays/common/shown_windows.h"
#include "displays/waterfall/waterfall_window.h"
#include "narrowband/output/output.h"
#include "streams/input_block.h"
#include "streams/recording/audio_recorder.h"
#include "streams/recording/playback_state.h"
#include "streams/recording/raw_recorder.h"
#include "wideband/threads/wideband_threads.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace nivora {
namespace {

/// Remembers `value` and tells whether it is a new one.
bool changed(int& shown, int value) {
    return std::exchange(shown, value) != value;
}

/// Lists the running threads along the bottom of the screen if that is asked for, and returns the highest
/// load.
float show_thread_loads() {
    // Where they were last written: a thread that has started or ended since moves those after it.
    static std::vector<std::pair<int, int>> shown_cells;
    // The cells are collected before drawing, to be compared with the former layout.
    std::vector<std::pair<int, int>> cells;
    for_each_thread_load_cell([&](ThreadSlot, int column, int row) { cells.emplace_back(column, row); });
    if (cells != shown_cells && delay_time_display)
        for (const auto& [column, row] : shown_cells)
            text_at_cell(column, row, std::string(THREAD_LOAD_COLUMNS, ' '));
    // With the display off nothing is remembered, so cells that are no longer in use are not
    // blanked over whatever stands there later.
    shown_cells = delay_time_display ? cells : std::vector<std::pair<int, int>>{};

    float highest = 0;
    for_each_thread_load_cell([&](ThreadSlot slot, int column, int row) {
        // The limit keeps the number to five characters. The highest load is found even when the
        // list is hidden, as the caller shows it by itself.
        const float load = std::clamp<float>(thread_cpu_load[slot], 0, 99.99F);
        highest = std::max(highest, load);
        if (delay_time_display)
            text_at_cell(column, row, format("%s:%2.2f  ", thread_name(slot), load));
    });
    return highest;
}

void show_record_flags(Colour colour) {
    // A flag that is off gives a blank, which overwrites its letter from the blink before.
    const char flags[] = {raw_record_flag ? 'S' : ' ', wav_record_flag ? 'W' : ' ', '\0'};
    text_at_pixel(std::max(2, wg.xright - 2 * text_width - 2), wg.yborder + 2, flags, colour);
}

} // namespace

namespace {

constexpr int LAMP_COLUMNS = 4;            // three lamps and a blank before them
constexpr int TEST_MODE_MOST_COLUMNS = 69; // all three texts, with the blanks between and before them

/// Where the test-mode texts and the lamps stand: they end before column `end`.
struct StatusPlace {
    int row = -1;
    int end = 0;

    bool operator==(const StatusPlace&) const = default;
    int first_column() const { return std::max(end - LAMP_COLUMNS - TEST_MODE_MOST_COLUMNS, 0); }
    // With an end of 80 the lamps stand in columns 77, 78 and 79, and 76 stays blank.
    int lamp_x(int lamp) const { return (end - LAMP_COLUMNS + 1 + lamp) * text_width; }
    // The edges are inclusive, hence the subtracted ones; a width in pixels needs one added back.
    WindowRect span() const {
        return {row * text_height, (row + 1) * text_height - 1, first_column() * text_width,
                end * text_width - 1};
    }
};

/// The lowest row with room that no window covers, and in it the place furthest to the right; the end of the
/// last row when there is none.
StatusPlace free_status_place() {
    constexpr int COLUMNS = LAMP_COLUMNS + TEST_MODE_MOST_COLUMNS;
    const auto windows = screen_windows();
    // Rows are tried from the bottom up, and in each row the place slides left past the windows in
    // its way. With characters 8 pixels wide and an end of 160, a window starting at pixel 1000
    // moves the end to 125.
    for (int row = screen_last_row; row >= 0; --row) {
        int end = screen_last_col + 1;
        while (end >= COLUMNS) {
            const StatusPlace place{row, end};
            const WindowRect span = place.span();
            int blocked_from = -1; // the leftmost column of a window in the way
            for (const GraphWindow* window : windows)
                if (windows_overlap(window->rect(), span))
                    blocked_from = std::max(blocked_from, window->rect().xleft / text_width);
            if (blocked_from < 0)
                return place;
            end = blocked_from;
        }
    }
    // Without a free place the texts go here, even though a window covers it.
    return {screen_last_row, screen_last_col + 1};
}

void show_lamp(const StatusPlace& place, int lamp, Colour colour) {
    constexpr int LAMP_SIZE = 6;
    nvr_fill_box(place.lamp_x(lamp), place.row * text_height + (text_height - LAMP_SIZE) / 2, LAMP_SIZE,
                 LAMP_SIZE, colour);
}

} // namespace

void for_each_thread_load_cell(const std::function<void(ThreadSlot slot, int column, int row)>& cell) {
    constexpr int FIRST_COLUMN = 30;
    // On a screen of 160 columns without test-mode texts this is 155, so a row holds eleven cells,
    // the last one starting at column 140.
    const int last_column = screen_last_col - LAMP_COLUMNS - test_mode_columns;
    int column = FIRST_COLUMN;
    int row = screen_last_row;
    for (ThreadSlot slot{}; slot < THREAD_COUNT; slot = slot + 1) {
        // A thread that is not running takes no cell, so the later ones move up when one ends.
        if (!thread_started(slot))
            continue;
        if (column + THREAD_LOAD_COLUMNS > last_column) {
            column = FIRST_COLUMN;
            --row;
        }
        cell(slot, column, row);
        column += THREAD_LOAD_COLUMNS;
    }
}

void StatusTexts::update(double now) {
    if (load_measured_.take())
        show_cpu_load();
    show_squelch();
    show_test_modes();
    blink_record_flags(now);
}

void StatusTexts::show_cpu_load() {
    // The first figures after a timing reset are white, the later ones grey.
    const TextColour colour(load_reset_.take() ? WHITE : GREY);
    const float total = cpu_load_percent;
    // A total of zero or less means that no load is known.
    text_at_cell(0, screen_last_row, total > 0 ? format("%2.2f%% ", total) : "Unkn%");
    const float busiest = show_thread_loads();
    if (no_of_processors > 1)
        text_at_cell(7, screen_last_row, format("(%2.0f%%)", busiest));
    constexpr int HELP_LOAD_LINE = 382;
    background_help_area(load_line_box(), HELP_LOAD_LINE);
}

void StatusTexts::show_squelch() {
    // changed() stands first so that the state is remembered even when it is not drawn. The
    // initial -1 matches neither state, so the first pass counts as a change.
    if (changed(squelch_, squelch_open) && run_kind == RUN_RECEIVE && window_shown(WINTYPE_BG))
        text_at_pixel(bg.xleft + text_width, bg.ybottom - 4 * text_height, squelch_ != 0 ? "ON " : "OFF");
}

/// At the end of the lowest row that no window covers, and blanked when a mode goes off. When a window comes
/// over them, they move to another row.
void StatusTexts::show_test_modes() {
    const StatusPlace place = free_status_place();
    const StatusPlace shown{shown_row_, shown_end_};
    const bool moved = !(place == shown);
    // A former place that a window has come to cover is left alone, because blanking it would cut
    // a hole in that window. Row -1 means that nothing has been shown yet.
    if (moved && shown.row >= 0 && !overlaps_a_window(shown.span(), nullptr))
        nvr_fill_box(shown.span().xleft, shown.span().ytop, shown.span().width() + 1, text_height, BLACK);
    shown_row_ = place.row;
    shown_end_ = place.end;
    // With the test signal off this is zero, which makes the text disappear.
    const int attenuation = test_signal_flag ? test_signal_attenuation.load() : 0;
    // The three comparisons are made before the conditions that use them; inside a condition, the
    // first hit would keep the others from storing their values.
    const bool attenuation_changed = changed(attenuation_, attenuation);
    const bool noise_changed = changed(noise_level_, added_noise_level);
    const bool truncation_changed = changed(truncation_mask_, input_truncation_mask);
    const std::array lamps{fast_mode_flag.load(), playback_pause_flag.load(), fft1_paused.load()};
    if (moved || std::exchange(lamps_, lamps) != lamps) {
        constexpr std::array<Colour, 3> LAMP_COLOURS{LIGHT_RED, YELLOW, LIGHT_MAGENTA};
        for (std::size_t lamp = 0; lamp < lamps.size(); ++lamp)
            show_lamp(place, static_cast<int>(lamp), lamps[lamp] ? LAMP_COLOURS[lamp] : BLACK);
    }
    if (!moved && !truncation_changed && !noise_changed && !attenuation_changed)
        return;

    std::string line;
    const auto add = [&](bool on, const std::string& text) {
        if (on)
            line += (line.empty() ? "" : "  ") + text;
    };
    add(truncation_mask_ != 0, format("INPUT TRUNCATED TO %d bits", input_bits()));
    // A level of 5 reads 3.0 bits. In the next text, an attenuation of 3 reads -30 dB.
    add(noise_level_ != 0, format("NOISE LEVEL %.1f bits", 0.5 * (noise_level_ + 1)));
    add(attenuation_ != 0, format("ATTENUATION %d dB", -10 * attenuation_));
    const int columns = line.empty() ? 0 : static_cast<int>(line.size()) + 1;
    // The line is padded on the left to the wider of the old and new widths. If 22 columns were in
    // use and the new line has 18 characters, 4 blanks go before it and wipe the rest of the old
    // text.
    const int blanked = std::max<int>(columns, test_mode_columns);
    if (delay_time_display) // the thread loads make room, or take it back
        for_each_thread_load_cell([](ThreadSlot, int column, int load_row) {
            text_at_cell(column, load_row, std::string(THREAD_LOAD_COLUMNS, ' '));
        });
    // Has to follow the blanking above, which finds the old load cells by the old width.
    test_mode_columns = columns;
    text_at_cell(place.end - LAMP_COLUMNS - blanked, place.row,
                 std::string(blanked - static_cast<int>(line.size()), ' ') + line);
}

// The flags are bright at the start of a period and dim from 0.3 s, and a new period begins after
// 0.6 s. The constructor puts the start two seconds ahead, so the differences are negative at
// first and nothing is drawn.
void StatusTexts::blink_record_flags(double now) {
    constexpr double HALF_PERIOD = 0.3;
    if (now - blink_start_ > 2 * HALF_PERIOD) {
        blink_start_ = now;
        show_record_flags(LIGHT_RED);
    } else if (now - blink_start_ > HALF_PERIOD) {
        show_record_flags(DIM_GREY);
    }
}

void StatusTexts::show_ad_margin() {
    constexpr float FULL_SCALE = 32768;
    constexpr float WARNING_DB = 0.1F;
    // After a timing reset a margin that was warned of before may be warned of again.
    if (margin_reset_.take())
        ad_margin_lowest_ = std::numeric_limits<float>::max();

    // Starting from 1 keeps silent channels from causing a division by zero. The peak is the
    // highest of all channels in use.
    int peak = 1;
    for (int channel = 0; channel < ui.rx_ad_channels; ++channel)
        peak = std::max<int>(peak, ad_peak[channel]);
    // A peak above full scale would give a negative margin and is shown as zero.
    const float margin = std::max(20 * std::log10(FULL_SCALE / static_cast<float>(peak)), 0.0F);
    const std::string text = format("A/D margin %5.2f dB", margin);
    text_at_cell(10, screen_last_row, text);
    // Each warning needs a lower margin than the last one: after 0.08 dB, 0.09 is passed over and
    // 0.05 is reported.
    if (margin < WARNING_DB && margin < ad_margin_lowest_) {
        wg_column_text(text);
        ad_margin_lowest_ = margin;
    }
}

} // namespace nivora
