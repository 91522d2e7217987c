#include "displays/waterfall/waterfall_window.h"

#include "core/params/bg.h"
#include "core/params/fg.h"
#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/placement.h"
#include "core/screen/redraw.h"
#include "core/screen/text.h"
#include "core/threads/locks.h"
#include "displays/common/freq_scale.h"
#include "displays/common/noise_levels.h"
#include "displays/waterfall/spur_marks.h"
#include "displays/waterfall/tuning.h"
#include "displays/waterfall/wg_messages.h"
#include "displays/waterfall/wg_record.h"
#include "hardware/airspy/airspyhf.h"
#include "narrowband/spurs/spurs.h"
#include "transmitter/txtest/txtest.h"
#include "wideband/first_fft/passband.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/listening.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/setup/rx_run.h"
#include "wideband/spectrum_average.h"
#include "wideband/waterfall_axis.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace nivora {
namespace {

constexpr int HELP_WG_EDGE = 100;
constexpr int HELP_WG = 340;

/// Messages come from threads that must not read the window's edges, which may be moving.
Shared<int> lowest_message_row;

bool mode_has_listening_rows() {
    return rx_mode != RX_MODE_TXTEST && rx_mode != RX_MODE_RADAR;
}

SpectrumShape spectrum_shape() {
    return {.fft1_size = fft1_size,
            .fft1_hz_per_bin = fft1_hz_per_bin,
            .fft2_points_per_bin = second_fft_enabled() ? fft2_fft1_ratio : 0,
            .max_tx_test_slices = rx_mode == RX_MODE_TXTEST ? screen_width - WG_LEFT_MARGIN * text_width : 0};
}

int axis_room() {
    return wg.width() + 1 - (WG_LEFT_MARGIN + WG_RIGHT_MARGIN) * text_width;
}

void fit_width_to_axis(int pixels) {
    wg.xright += pixels - axis_room();
}

int limit_border(int y) {
    return std::min(std::max(y, wg_highest_border()), wg_lowest_border());
}

/// Gives up the listening frequencies that are no longer on the axis, and marks the others in their new
/// places.
void refit_listening_rows() {
    for (int row = 0; row < genparm[GP_FIRST_MIXER_NO_OF_CHANNELS]; ++row) {
        if (wg_lowest_freq < mix1_freq[row] && mix1_freq[row] < wg_highest_freq)
            wg_marker_update(row);
        else
            clear_mix1_row(row);
    }
}

} // namespace

WaterfallWindow waterfall_window;

WaterfallWindow::WaterfallWindow()
    : GraphWindow(wg, {.type = WINTYPE_WG, .edge_help = HELP_WG_EDGE, .yborder = &wg.yborder}),
      picture_(wg_waterfall_memory, [] { waterfall_window.show_wg_buttons(false); }) {}

void WaterfallWindow::start(const std::optional<WindowPlace>& place_in_file) {
    if (place_in_file)
        note_place_in_file(*place_in_file);
    axis_.zoom = stored_zoom();
    range_state_ = RangeState::HIDDEN;
    open();
}

WindowSize WaterfallWindow::min_size() const {
    return {wg_min_width(), 3 * text_height + 8};
}

void WaterfallWindow::place() {
    GraphWindow::place();
    if (range_state_ == RangeState::TO_APPLY)
        zoom_to_range();
    wg.yborder = limit_border(wg.yborder);
    axis_ = fit_axis(axis_.zoom, axis_room(), spectrum_shape());
    fit_width_to_axis(axis_.pixels);
}

void WaterfallWindow::zoom_to_range() {
    range_state_ = RangeState::HIDDEN;

    // Take all the width that the other windows leave.
    for (int width = 0; wg.width() > width;) {
        width = wg.width();
        wg.xleft = std::max(wg.xleft - width / 2, 0);
        wg.xright = std::min(wg.xright + width / 2, screen_width - 1);
        place_window(wg, min_size());
    }
    axis_.zoom = zoom_for_range(1e6 * range_low_mhz_ - spectrum_low_edge_hz,
                                1e6 * range_high_mhz_ - spectrum_low_edge_hz, axis_room(), spectrum_shape());
    if (axis_.zoom.pixels_per_xpoint > 0)
        fit_width_to_axis(std::max(axis_.zoom.pixels_for(axis_.zoom.xpoints), axis_room() / 2));
}

void WaterfallWindow::lay_out() {
    install_axis();
    lowest_message_row = wg.ybottom / text_height - 2;
    forget_wg_messages();

    fields_ = {};
    add_level_buttons();
    if (range_state_ == RangeState::HIDDEN)
        add_zoom_buttons();
    add_number_fields();
    add_spur_button();
    if (range_state_ == RangeState::EDITING)
        add_range_fields();
    spectrum_.lay_out(fields_.spek_avgnum);

    const int spur_bins_per_bin = second_fft_enabled() ? fft2_fft1_ratio : 1;
    set_spur_search_range(wg_first_bin * spur_bins_per_bin, wg_last_bin * spur_bins_per_bin);
    if (mode_has_listening_rows())
        refit_listening_rows();
    ++listen_change_counter;
    if (rx_mode == RX_MODE_TXTEST)
        init_txtest({.first_x = wg_first_x, .power_factor = static_cast<float>(wg_spectrum_scale())});
}

/// Other threads are summing spectra and making lines meanwhile, so they get the new axis all at once.
void WaterfallWindow::install_axis() {
    const ScopedLock spectrum_lock(LOCK_WG_SPECTRUM);
    const auto store_lock = wg_waterfall_memory.lock();

    store_zoom(axis_.zoom);
    wg_first_x = wg.xleft + WG_LEFT_MARGIN * text_width;
    wg_xpixels = axis_.pixels;
    wg_last_x = wg_first_x + axis_.pixels - 1;
    wg_hz_per_pixel = axis_.hz_per_pixel;
    wg_first_freq = wg.first_xpoint * double{fft1_hz_per_bin};
    wg_first_fft2_bin = wg.first_xpoint * fft2_fft1_ratio;
    wg_fft2_bins_per_pixel = axis_.fft2_bins_per_pixel;
    wg_pixels_per_fft2_bin = axis_.pixels_per_fft2_bin;

    set_fft1_passband();
    wg_lowest_freq = std::max<int>(fft1_first_bin + 1, wg_first_bin) * double{fft1_hz_per_bin};
    wg_highest_freq = std::min<int>(fft1_last_bin - 1, wg_last_bin) * double{fft1_hz_per_bin};

    wg_scale_factors();
    if (const RxRunPeek run; run) // the summed spectra belong to the run
        make_wg_average(run->sums.fft1_sumsq_pos, fft1_first_bin, fft1_last_bin);
    wg_average_restart =
        true; // the entry at fft1_sumsq_pos is not complete, so that average cannot be run on from

    const int top = wg.ytop + text_height + 5;
    picture_.set_colour_scale(wg_waterfall_scale());
    picture_.lay_out({.xleft = wg.xleft,
                      .first_x = wg_first_x,
                      .xpixels = axis_.pixels,
                      .top = top,
                      .rows = wg.yborder - top + 1},
                     genparm[GP_MAIN_WATERFALL_SATURATE_LIMIT]);
}

void WaterfallWindow::save() {
    save_wg();
}

void WaterfallWindow::request_redraws() {
    request_redraw(redraw_wg_waterfall_restart);
    request_redraw(redraw_wg_buttons);
    request_redraw(redraw_wg_freq_scale);
    request_redraw(redraw_wg_spectrum);
    wake_screen();
}

void WaterfallWindow::after_action() {
    const int width = wg.width();
    if (!std::exchange(keep_picture_, false))
        make();
    if (wg.width() != width) // a zoom that the width had to follow
        mark_placed_by_hand();
}

void WaterfallWindow::take_default_place(const WindowPlace& place) {
    const bool default_zoom = zoom_is_default();
    GraphWindow::take_default_place(place);
    if (default_zoom)
        take_default_zoom();
    axis_.zoom = stored_zoom();
}

void WaterfallWindow::drag_edge(Edge edge, int position) {
    switch (edge) {
    case Edge::TOP: wg.ytop = std::min(position, wg.yborder - text_height - 8); break;
    case Edge::BOTTOM: wg.ybottom = std::max(position, wg.yborder + 2 * text_height); break;
    case Edge::BORDER: wg.yborder = limit_border(position); break;
    default: GraphWindow::drag_edge(edge, position);
    }
}

MouseAction WaterfallWindow::press_inside(MousePress press) {
    // The margins hold the scales and a narrow edge to grab: a press that misses the edge must not tune to
    // the end of the band.
    if (!mode_has_listening_rows() || press.x < wg_first_x || press.x > wg_last_x)
        return {};
    if (press.button == MouseButton::RIGHT)
        return {.at_release = add_or_remove_listening_row};
    return {.while_held = wg_tune_action, .at_release = finish_tuning};
}

int WaterfallWindow::help_inside(int x, int y) const {
    const int message_help = wg_message_help_at(x, y);
    return message_help != NO_HELP ? message_help : HELP_WG;
}

void WaterfallWindow::draw_wg_waterfall_lines() {
    if (!picture_.draw_new_lines())
        return;
    if (genparm[GP_MAX_NO_OF_SPURS] != 0)
        show_wg_spur_marks();
    if (rx_mode != RX_MODE_TXTEST) // which looks at the transmitter, not at a band
        follow_waterfall_noise();
}

/// Moves the zero, in whole dB, when the noise of the newest lines has left the dark colours.
void WaterfallWindow::follow_waterfall_noise() {
    constexpr int LINES = 4;
    constexpr int SPACING = 2; // pixels of one bin: a bin and its neighbour share much of their power
    const std::optional<float> noise = waterfall_noise_level(
        picture_.newest_levels(LINES), SPACING * std::max<int>(wg.pixels_per_xpoint, 1));
    if (!noise)
        return;
    const float step = wg_waterfall_scale().step(*noise);
    waterfall_off_scale_ = step < 1 || step >= LAST_COLOUR_STEP - 1;
    const double change = noise_band_change(step, WATERFALL_NOISE_BAND);
    if (wg_waterfall_follows && change != 0 && std::isfinite(change) && wg.wat_db_gain > 0) {
        wg.wat_db_zero = std::round(wg.wat_db_zero - change / wg.wat_db_gain);
        request_redraw(redraw_wg_waterfall);
    }
    show_noise_hint();
}

/// Levels of the operator's own that leave the noise black or white, or at the foot or the top of the
/// spectrum, may be a band that has changed since they were set: the line says where to set them anew.
void WaterfallWindow::show_noise_hint() {
    constexpr int HINT_ROW = 1; // shared with the speed error of a live card, which is as rare
    const bool waterfall = waterfall_off_scale_ && !wg_waterfall_follows;
    const bool spectrum = spectrum_.noise_off_scale() && !wg_spectrum_follows;
    const std::string hint = waterfall && spectrum ? "NOISE OFF SCALE: right-click the level and an arrow"
                             : waterfall           ? "NOISE OFF SCALE: right-click the waterfall's level"
                             : spectrum            ? "NOISE OFF SCALE: right-click a spectrum arrow"
                                                   : "";
    if (hint.empty() && noise_hint_.empty())
        return;
    // Right-aligned: blanks at the left cover what a longer line leaves.
    const std::string shown =
        std::string(noise_hint_.size() - std::min(hint.size(), noise_hint_.size()), ' ') + hint;
    write_wg_message(shown, HINT_ROW);
    if (hint.empty()) { // the blanks lie over the scale and the dots
        const int y = std::max(lowest_message_row - HINT_ROW, 0) * text_height;
        spectrum_.repaint_rows(y, y + text_height - 1);
    }
    noise_hint_ = hint;
}

void WaterfallWindow::repaint_waterfall() {
    picture_.set_colour_scale(wg_waterfall_scale());
    picture_.repaint();
}

void WaterfallWindow::draw_wg_spectrum() {
    const ScopedLock lock(LOCK_WG_SPECTRUM);
    spectrum_.draw();
}

void WaterfallWindow::draw_scale() const {
    if (mode_result != RESULT_RESTART && !fields_.apply.exists())
        draw_freq_scale(scale_x1_, scale_x2_, wg.ytop, wg_first_x, wg_first_freq, wg_hz_per_pixel);
}

void init_wg() {
    constexpr int SMALLEST_FFT = 32;
    constexpr float IQ_POINT_AT_START_HZ = 10000;
    if (fft1_size < SMALLEST_FFT) {
        mode_result = RESULT_PARAMETERS_3;
        return;
    }
    const std::optional<WindowPlace> place_in_file = read_wg();
    airspyhf_iq_point_freq = IQ_POINT_AT_START_HZ;
    waterfall_window.start(place_in_file);
}

void make_wg() {
    waterfall_window.make();
}

void write_wg_message(std::string_view text, int rows) {
    const int first_column = wg_first_x / text_width - WG_LEFT_MARGIN + 1;
    const int right_aligned = wg_last_x / text_width + WG_RIGHT_MARGIN - static_cast<int>(text.size()) - 4;
    const int column = std::max(right_aligned, first_column);
    const int room = std::max((wg.xright - 1) / text_width - column, 0); // inside the frame
    const int row = std::max(lowest_message_row - rows, 0);
    const std::string_view shown = text.substr(0, room);
    text_at_cell(column, row, shown, WHITE);
    remember_wg_message({row * text_height, (row + 1) * text_height - 1, column * text_width,
                         (column + static_cast<int>(shown.size())) * text_width - 1},
                        shown);
}

void wg_column_text(std::string_view text) {
    for (int y = wg.ytop + text_height / 2; y < wg.ybottom - text_height; y += 3 * text_height / 2)
        text_at_pixel(screen_width / 2 - 9 * text_width, y, text, WHITE);
}

} // namespace nivora
