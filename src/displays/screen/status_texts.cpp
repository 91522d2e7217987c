#include "displays/screen/status_texts.h"

#include "core/base/format.h"
#include "core/params/bg.h"
#include "core/params/readout_flags.h"
#include "core/params/ui.h"
#include "core/platform/processor.h"
#include "core/screen/background_texts.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "displays/common/shown_windows.h"
#include "displays/waterfall/waterfall_window.h"
#include "narrowband/output/output.h"
#include "streams/input_block.h"
#include "streams/recording/audio_recorder.h"
#include "streams/recording/raw_recorder.h"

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
    std::vector<std::pair<int, int>> cells;
    for_each_thread_load_cell([&](ThreadSlot, int column, int row) { cells.emplace_back(column, row); });
    if (cells != shown_cells && delay_time_display)
        for (const auto& [column, row] : shown_cells)
            text_at_cell(column, row, std::string(THREAD_LOAD_COLUMNS, ' '));
    shown_cells = delay_time_display ? cells : std::vector<std::pair<int, int>>{};

    float highest = 0;
    for_each_thread_load_cell([&](ThreadSlot slot, int column, int row) {
        const float load = std::clamp<float>(thread_cpu_load[slot], 0, 99.99F);
        highest = std::max(highest, load);
        if (delay_time_display)
            text_at_cell(column, row, format("%s:%2.2f  ", thread_name(slot), load));
    });
    return highest;
}

void show_record_flags(Colour colour) {
    const char flags[] = {raw_record_flag ? 'S' : ' ', wav_record_flag ? 'W' : ' ', '\0'};
    text_at_pixel(std::max(2, wg.xright - 2 * text_width - 2), wg.yborder + 2, flags, colour);
}

} // namespace

namespace {
constexpr int LAMP_COLUMNS = 4; // three lamps and a blank before them
} // namespace

void show_lamp(int lamp, Colour colour) {
    constexpr int LAMP_SIZE = 6;
    const int pitch = std::max(text_width, LAMP_SIZE + 2);
    const int x = (screen_last_col + 1) * text_width - (3 - lamp) * pitch;
    nvr_fill_box(x, screen_last_row * text_height + (text_height - LAMP_SIZE) / 2, LAMP_SIZE, LAMP_SIZE, colour);
}

void for_each_thread_load_cell(const std::function<void(ThreadSlot slot, int column, int row)>& cell) {
    constexpr int FIRST_COLUMN = 30;
    const int last_column = screen_last_col - LAMP_COLUMNS - test_mode_columns;
    int column = FIRST_COLUMN;
    int row = screen_last_row;
    for (ThreadSlot slot{}; slot < THREAD_COUNT; slot = slot + 1) {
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
    const TextColour colour(load_reset_.take() ? WHITE : GREY);
    const float total = cpu_load_percent;
    text_at_cell(0, screen_last_row, total > 0 ? format("%2.2f%% ", total) : "Unkn%");
    const float busiest = show_thread_loads();
    if (no_of_processors > 1)
        text_at_cell(7, screen_last_row, format("(%2.0f%%)", busiest));
    constexpr int HELP_LOAD_LINE = 382;
    constexpr int LOAD_COLUMNS = 13;
    background_help_area({screen_last_row * text_height, (screen_last_row + 1) * text_height - 1, 0,
                          LOAD_COLUMNS * text_width - 1},
                         HELP_LOAD_LINE);
}

void StatusTexts::show_squelch() {
    if (changed(squelch_, squelch_open) && run_kind == RUN_RECEIVE && window_shown(WINTYPE_BG))
        text_at_pixel(bg.xleft + text_width, bg.ybottom - 4 * text_height, squelch_ != 0 ? "ON " : "OFF");
}

/// At the end of the last row, where no window and no other read-out lies, and blanked when a mode goes off.
void StatusTexts::show_test_modes() {
    const int attenuation = test_signal_flag ? test_signal_attenuation.load() : 0;
    const bool attenuation_changed = changed(attenuation_, attenuation);
    const bool noise_changed = changed(noise_level_, added_noise_level);
    if (!changed(truncation_mask_, input_truncation_mask) && !noise_changed && !attenuation_changed)
        return;
    std::string line;
    const auto add = [&](bool on, const std::string& text) {
        if (on)
            line += (line.empty() ? "" : "  ") + text;
    };
    add(truncation_mask_ != 0, format("INPUT TRUNCATED TO %d bits", input_bits()));
    add(noise_level_ != 0, format("NOISE LEVEL %.1f bits", 0.5 * (noise_level_ + 1)));
    add(attenuation_ != 0, format("ATTENUATION %d dB", -10 * attenuation_));
    const int columns = line.empty() ? 0 : static_cast<int>(line.size()) + 1;
    const int blanked = std::max<int>(columns, test_mode_columns);
    if (delay_time_display) // the thread loads make room, or take it back
        for_each_thread_load_cell([](ThreadSlot, int column, int row) {
            text_at_cell(column, row, std::string(THREAD_LOAD_COLUMNS, ' '));
        });
    test_mode_columns = columns;
    text_at_cell(screen_last_col + 1 - LAMP_COLUMNS - blanked, screen_last_row,
                 std::string(blanked - static_cast<int>(line.size()), ' ') + line);
}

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
    if (margin_reset_.take())
        ad_margin_lowest_ = std::numeric_limits<float>::max();

    int peak = 1;
    for (int channel = 0; channel < ui.rx_ad_channels; ++channel)
        peak = std::max<int>(peak, ad_peak[channel]);
    const float margin = std::max(20 * std::log10(FULL_SCALE / static_cast<float>(peak)), 0.0F);
    const std::string text = format("A/D margin %5.2f dB", margin);
    text_at_cell(10, screen_last_row, text);
    if (margin < WARNING_DB && margin < ad_margin_lowest_) {
        wg_column_text(text);
        ad_margin_lowest_ = margin;
    }
}

} // namespace nivora
