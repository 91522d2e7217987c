/*
 * Draws the level strip in layers: the noise bars, then the reference mark and the blanker limits,
 * then warnings as text. `hg_layout.levels` turns powers and limits into columns, so bars and
 * marks share one scale. The order matters, because the bars paint the strip afresh and would
 * cover whatever was drawn before them.
 */
#include "displays/hires/hires_graph.h"

#include "core/base/format.h"
#include "core/params/ui.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "displays/hires/hires_layout.h"
#include "wideband/blanker/noise_blanker.h"

#include <algorithm>

// The strip at the foot of the high-resolution graph: the noise of each RF channel and the blanker's limits.
namespace nivora {
namespace {

constexpr double REFERENCE_POWER = 100; // noise below it is near the rounding noise of 16 bits
constexpr std::array CHANNEL_COLOURS{GREEN, RED};

void draw_noise_bars() {
    const LevelScale& scale = hg_layout.levels;
    const int channels = ui.rx_rf_channels;
    for (int channel = 0; channel < channels; ++channel) {
        // Both edges come from one formula, so the bars join without a gap whatever the rounding:
        // 17 rows for two channels give 8 and 9.
        const int top = hg_layout.level_top + channel * text_height / channels;
        const int height = hg_layout.level_top + (channel + 1) * text_height / channels - top;
        const int end = std::min(scale.x_of(blanker_noise[channel]), scale.x2() - 1);
        if (end > scale.x1())
            nvr_fill_box(scale.x1(), top, end - scale.x1(), height, CHANNEL_COLOURS[channel]);
        nvr_fill_box(end, top, scale.x2() + 1 - end, height, DARK_GREY);
    }
}

void draw_mark(int x, Colour colour) {
    // A level beyond the scale is marked in its last column.
    nvr_fill_box(std::min(x, hg_layout.levels.x2()), hg_layout.level_top, 1, text_height, colour);
}

void show_blanker(int limit_x, const Button& percent_field, float percent, Colour colour) {
    draw_mark(limit_x, colour);
    // The field has room for two digits, so 100 per cent shows as 99.
    text_at_pixel(percent_field.x1, percent_field.y1, format("%2d", clamp_to_int(percent, 0, 99)), colour);
}

} // namespace

void show_input_levels() {
    const LevelScale& scale = hg_layout.levels;
    draw_noise_bars();
    draw_mark(scale.x_of(REFERENCE_POWER), LIGHT_RED);

    const bool clever_on = hg.mode_clever != BLANKER_OFF;
    const int clever_x = scale.x_of_limit(hg.limit_clever);
    const int dumb_x = scale.x_of_limit(hg.limit_dumb);
    if (clever_on)
        show_blanker(clever_x, hg_layout.clever_percent, blanker_pulse_pct, LIGHT_CYAN);
    // In the same column the second mark would hide the first: with both limits at 120, the dumb
    // one is drawn at 121.
    if (hg.mode_dumb != BLANKER_OFF)
        show_blanker(dumb_x + (clever_on && dumb_x == clever_x), hg_layout.dumb_percent, blanker_blank_pct,
                     YELLOW);

    // Right-aligned, so a longer count grows to the left.
    if (timf2_overflow_count != 0) {
        const std::string text = format("OVFL %d", timf2_overflow_count);
        text_at_pixel(scale.x2() - static_cast<int>(text.size()) * text_width, hg_layout.level_top, text);
    }
    if (sellim_error)
        text_at_pixel(hg.xleft + 5 * text_width, hg_layout.level_top, "SELLIM ERROR");
}

} // namespace nivora
