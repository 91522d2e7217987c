/*
 * Works out and draws a scale of radio frequencies. lay_out_freq_scale does the arithmetic without
 * touching the screen: it picks a step wide enough for the labels, then a unit to suit the step,
 * then the labels that fit. draw_freq_scale clears the row and paints the result, with smaller
 * ticks between neighbouring labels.
 */
#include "displays/common/freq_scale.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/fg.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/scale_step.h"
#include "core/screen/text.h"

#include <algorithm>
#include <cstring>

namespace nivora {
namespace {

struct Unit {
    const char* name;
    double hz;
    int decimals;
};

// In MHz and kHz the decimals reach down to the smallest step of the case: a step of 2000 Hz is
// written in MHz with three decimals, that is to 1 kHz.
Unit unit_for_step(double step_hz) {
    if (step_hz >= 1e5)
        return {"MHz", 1e6, 1};
    if (step_hz >= 1e3)
        return {"MHz", 1e6, 3};
    return step_hz > 1 ? Unit{"kHz", 1e3, 3} : Unit{"Hz", 1, 1};
}

/// The room for one label, in characters: higher frequencies have more digits.
int label_room(int scale_pixels, double highest_hz) {
    constexpr int LEAST = 7;
    const int most = highest_hz < 1e6 ? 10 : highest_hz < 1e7 ? 11 : highest_hz < 1e9 ? 12 : 13;
    // A scale of 36 pixels gets 36 / 3 - 3 = 9 characters. From 39 pixels on the frequency sets
    // the limit, such as 10 below 1 MHz.
    return std::clamp(scale_pixels / 3 - 3, LEAST, most);
}

void draw_tick(double x, int y, Colour colour) {
    nvr_line(saturate(x), y + text_height, saturate(x), y + text_height + 2, colour);
}

void draw_ticks_between(int left, double right, int subdivisions, int y) {
    if (subdivisions == 2)
        return draw_tick((left + right) / 2, y, YELLOW);
    // Measured from both ends, the two shares give four ticks, at 20, 40, 60 and 80 percent.
    for (const double share : {0.2, 0.4}) {
        const int distance = saturate(share * (right - left) + 0.5);
        draw_tick(left + distance, y, WHITE);
        draw_tick(right - distance, y, WHITE);
    }
}

} // namespace

FreqScale lay_out_freq_scale(int x1, int x2, int x0, double radio_hz, double hz_per_pixel, int char_width) {
    FreqScale scale;
    // Written so that NaN fails too. The caller then gets a scale without labels.
    if (!(hz_per_pixel > 0) || !std::isfinite(radio_hz + hz_per_pixel))
        return scale;

    const int room = label_room(x2 - x1, radio_hz + (x2 - x1) * hz_per_pixel);
    // The frequency span of one label's room: 10 characters of 8 pixels at 50 Hz a pixel make 4000
    // Hz.
    scale.step_hz = char_width * hz_per_pixel * room;
    scale.subdivisions = adjust_scale(scale.step_hz) == 5 ? 5 : 2;
    const Unit unit = unit_for_step(scale.step_hz);
    scale.unit = unit.name;

    // The unit stands at x1 + 3 and keeps a blank between itself and the first figure.
    const int unit_end = x1 + 3 + (static_cast<int>(std::strlen(unit.name)) + 1) * char_width - 1;
    // The first label is the next multiple of the step above radio_hz: from 14001300 Hz with a
    // step of 1000 it is 14002000, which at 50 Hz a pixel lies 14 pixels right of x0.
    const double steps_below = std::floor(radio_hz / scale.step_hz);
    const int ticks = saturate((x2 - x0) * hz_per_pixel / scale.step_hz) + 1;
    for (int tick = 1; tick <= ticks; ++tick) {
        const double hz = (steps_below + tick) * scale.step_hz;
        const double x = x0 + (hz - radio_hz) / hz_per_pixel;
        const std::string text = format("%.*f", unit.decimals, hz / unit.hz);
        const int length = static_cast<int>(text.size());
        const int text_x = saturate<std::int16_t>(x - length * char_width / 2);
        // A label that would touch the unit or the right end is dropped together with its tick.
        // One longer than its room loses its leading characters.
        if (text_x > unit_end && text_x + length * char_width + 2 < x2)
            scale.labels.push_back({x, text_x, text.substr(std::max(length - room, 0))});
    }
    return scale;
}

void draw_freq_scale(int x1, int x2, int y, int x0, double f0, double hz_per_pixel) {
    if (x2 - x1 <= 4)
        return;
    const FreqScale scale =
        lay_out_freq_scale(x1, x2, x0, spectrum_low_edge_hz + f0, hz_per_pixel, text_width);
    nvr_fill_box(x1 + 2, y + 1, x2 - x1 - 4, text_height + 2, BLACK);
    nvr_hline(x1, y + text_height + 3, x2, GREY);
    text_at_pixel(x1 + 3, y + 3, scale.unit);

    for (const auto& label : scale.labels)
        text_at_pixel(label.text_x, y + 2, label.text);
    for (std::size_t i = 0; i < scale.labels.size(); ++i) {
        if (i > 0)
            draw_ticks_between(saturate(scale.labels[i - 1].x), scale.labels[i].x, scale.subdivisions, y);
        // A label's own tick is three pixels wide, to stand out from those between.
        for (const int side : {-1, 0, 1})
            draw_tick(scale.labels[i].x + side, y, WHITE);
    }
}

} // namespace nivora
