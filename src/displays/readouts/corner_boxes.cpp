/*
 * Draws two boxes in the lower left corner: buffer delays with device rates, and the headroom of
 * the 16-bit stages in dB. Labels are drawn when a box is switched on; the figures are written
 * over them later, again and again. Both steps walk the same row list, from delay_rows or
 * margin_rows, upwards from the last text row, so a row that depends on a mode moves labels and
 * figures together. The two boxes share the corner, so setting up one takes the other's flag down
 * and clears its area first.
 */
#include "displays/readouts/corner_boxes.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/device_codes.h"
#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "core/params/readout_flags.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/notices.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "displays/screen/status_texts.h"
#include "narrowband/delay_times.h"
#include "streams/daout.h"
#include "streams/input_block.h"
#include "streams/network_state.h"
#include "streams/recording/playback_state.h"
#include "streams/sound/snd.h"
#include "wideband/amplitude_margins.h"
#include "wideband/mask/strong_mask.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Each box is described once, as a list of rows from the bottom up, for its labels and for its figures.
namespace nivora {
namespace {

constexpr Colour BOX_COLOUR = 38;
// The fullest delay list has six rows, then come the heading and the DMA line, which makes eight.
// The line with the A/D and D/A rates stands one row above these.
constexpr int BOX_ROWS = 8;
constexpr double SPEED_TOLERANCE = 0.01;

/// The text row that many above the last.
int row_up(int rows) {
    return screen_last_row - rows;
}

void fill_rows(int top_row, int rows, int columns, Colour colour) {
    nvr_fill_box(0, top_row * text_height, columns * text_width, rows * text_height, colour);
}

// Delay times

struct DelayCell {
    int label_column = 0;
    const char* label = nullptr;
    float seconds = 0;
};
using DelayRow = std::array<DelayCell, 2>;
// Where the figures of the left and right cells start. Each is cut to five characters, so they
// fill columns 6 to 10 and 19 to 23, clear of the labels.
constexpr std::array DELAY_COLUMNS{6, 19};

float least_output_fill() {
    // The PortAudio fill is divided by the size of a frame, while the other count is in frames
    // already: 4096 with 2 bytes and 2 channels gives 1024 frames, or 21 ms at 48000 Hz.
    const int frames = uses_portaudio(RXDA) ? daout_min_fill / (rx_da_bytes * rx_da_channels)
                                            : snd[RXDA].min_used_frames.load();
    // A negative count is shown as an empty buffer.
    return static_cast<float>(std::max(frames, 0)) / static_cast<float>(genparm[GP_OUTPUT_SAMPLING_SPEED]);
}

// Used with empty times for the labels and with measured ones for the figures. A cell without a
// label is skipped by both callers.
std::vector<DelayRow> delay_rows(const DelayTimes& delay) {
    std::vector<DelayRow> rows;
    // The left cell stays empty because StatusTexts writes the processor load at the start of the
    // last row.
    rows.push_back({{{}, {14, "Tot", delay.total()}}});
    rows.push_back({{{2, "Raw", delay.ad}, {13, "fft1", delay.fft1}}});
    if (second_fft_enabled())
        rows.push_back({{{0, "timf2", delay.timf2}, {13, "fft2", delay.fft2}}});
    rows.push_back({{{0, "timf3", delay.timf3}, {13, "fft3", delay.fft3}}});
    rows.push_back({{{0, "baseb", delay.baseb}, {14, "buf", delay.db}}});
    rows.push_back({{{0, "D/A", delay.da}, {14, "MIN", least_output_fill()}}});
    return rows;
}

/// The screen thread writes these to the right of the box while it is on.
void clear_thread_loads() {
    for_each_thread_load_cell([](ThreadSlot, int column, int row) {
        text_at_cell(column, row, std::string(THREAD_LOAD_COLUMNS, ' '));
    });
}

void clear_delay_box(Colour colour) {
    // Black goes first, since it would wipe out the coloured parts. It is wider than the box
    // because the rate lines and the network figures reach past column 26.
    fill_rows(row_up(BOX_ROWS), BOX_ROWS + 1, 41, BLACK);
    fill_rows(row_up(BOX_ROWS - 1), BOX_ROWS, 26, colour);
    fill_rows(row_up(BOX_ROWS), 1, 40, colour);
    clear_thread_loads();
}

void warn_of_wrong_input_speed() {
    // One copy serves the test, the comparison and the message, as the shared value may change in
    // between.
    const double measured = measured_ad_speed;
    // A recording is paced by the program, not by a converter whose clock could be wrong.
    if (fast_mode_flag || ui.rx_ad_device_no == DEV_NETWORK || input_is_file() || measured <= 0)
        return;
    // With a nominal 96000 Hz the tolerance is 960 Hz: 95500 passes, 95000 gives the message.
    if (std::abs(measured - ui.rx_ad_speed) > SPEED_TOLERANCE * ui.rx_ad_speed)
        wg_message(format("RX A/D SPEED ERROR: %dHz (nominal %dHz)", saturate(measured), ui.rx_ad_speed), 1);
}

void show_device_rates() {
    text_at_cell(0, row_up(BOX_ROWS), format("A/D:%dHz ", saturate(measured_ad_speed.load())));
    if (measured_da_speed > 0)
        text_at_cell(14, row_up(BOX_ROWS), format("D/A:%dHz ", saturate(measured_da_speed.load())));
    text_at_cell(0, row_up(BOX_ROWS - 1),
                 format("DMA:  A/D:%.0f Hz   D/A:%.0f Hz     ", snd[RXAD].interrupt_rate.load(),
                        snd[RXDA].interrupt_rate.load()));
}

// Amplitude margins

struct MarginRow {
    // The peaks are a view of the shared arrays and no copy, so a row shows what they hold at the
    // moment it is drawn.
    int label_column;
    const char* label;
    int first_column;
    std::span<const Shared<int>> peaks;
};

/// From the second row up. Only stages that work in 16 bits have a margin to show.
std::vector<MarginRow> margin_rows() {
    std::vector<MarginRow> rows{{0, "A/D", 5, std::span(ad_peak).first(ui.rx_ad_channels)}};
    if (!second_fft_enabled() || rx_mode == RX_MODE_TXTEST)
        return rows;
    // These labels are longer than the one for the A/D, so their figures start at column 10
    // instead of 5.
    const auto add = [&](int column, const char* label, const ChannelPeaks& peaks) {
        rows.push_back({column, label, 10, std::span(peaks).first(ui.rx_rf_channels)});
    };
    if (fft2_mmx)
        add(4, "fft2", fft2_peak);
    if (fft1_back_mmx) {
        add(0, "timf2 Wk", timf2_blanker_peak.weak);
        add(0, "timf2 St", timf2_blanker_peak.strong);
        add(2, "fft1 Wk", timf2_peak.weak);
        add(2, "fft1 St", timf2_peak.strong);
    }
    return rows;
}

double margin_db(int peak) {
    // A peak of 32768 gives 0 dB and 16384 gives 6.02 dB. A silent channel counts as 1, which
    // avoids a division by zero and reads 90.31 dB.
    return 20 * std::log10(32768.0 / std::max(peak, 1));
}

void clear_margin_box(Colour colour) {
    fill_rows(row_up(BOX_ROWS - 1), BOX_ROWS, 29, colour);
}

} // namespace

void show_delay_times() {
    if (amplitude_margin_display.exchange(false))
        clear_margin_box(BLACK);
    // This also runs when the box has just been switched off; black then erases it together with
    // the thread loads.
    clear_delay_box(delay_time_display ? BOX_COLOUR : BLACK);
    if (!delay_time_display)
        return;

    int row = screen_last_row;
    for (const DelayRow& cells : delay_rows({})) {
        for (const DelayCell& cell : cells)
            if (cell.label)
                text_at_cell(cell.label_column, row, cell.label);
        --row;
    }
    // The loop has left the row just above the list, so the heading follows when the list is one
    // row shorter.
    text_at_cell(6, row, "Delay times");
}

void show_rates() {
    // Comes before the test of the flag, so a wrong input rate is reported with the box hidden
    // too.
    warn_of_wrong_input_speed();
    if (!delay_time_display)
        return;

    int row = screen_last_row;
    for (const DelayRow& cells : delay_rows(buffer_delay_times())) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (cells[i].label)
                text_at_cell(DELAY_COLUMNS[i], row, fit_text(format("%1.3f", cells[i].seconds), 5));
        --row;
    }
    // The row now lies one above the list, so these two stand beside its top two rows, to the
    // right of the coloured area.
    if (net_sends()) {
        text_at_cell(28, row + 1, format("NetWT  %1.3f", net_fill_maxtime.load()));
        text_at_cell(28, row + 2, format("NetERR %1.3f", net_send_maxtime.load()));
    }
    show_device_rates();
}

void show_amplitude_margins() {
    if (delay_time_display.exchange(false))
        clear_delay_box(BLACK);
    clear_margin_box(amplitude_margin_display ? BOX_COLOUR : BLACK);
    if (!amplitude_margin_display)
        return;

    // The last row belongs to the noise floor, or stays empty without the second FFT. The margins
    // therefore start one row up, which is why the row is decremented before each is written.
    int row = screen_last_row;
    if (second_fft_enabled())
        text_at_cell(14, row, "Floor");
    for (const MarginRow& margins : margin_rows())
        text_at_cell(margins.label_column, --row, margins.label);
    text_at_cell(0, row - 1, "Amplitude margins (dB)");
}

void show_amplitude_margin_values() {
    int row = screen_last_row;
    if (second_fft_enabled())
        text_at_cell(20, row, format("%6.2f  ", std::sqrt(fft1_noise_floor)));
    for (const MarginRow& margins : margin_rows()) {
        --row;
        // Each channel takes six columns, so the second one of a row that starts at 10 is at 16.
        for (int i = 0; i < std::ssize(margins.peaks); ++i)
            text_at_cell(margins.first_column + 6 * i, row, format("%2.2f ", margin_db(margins.peaks[i])));
    }
}

} // namespace nivora
