/*
 * Computes where each part of the high-resolution graph lies and converts between pixels and the
 * values its bars stand for. One call turns the window's edges into a complete layout: first the
 * curve's columns and rows, then the two scales, and last the buttons, which are placed from those
 * rows. Each scale has a pair of opposite conversions, one for drawing and one for the mouse, and
 * a change to one of a pair needs the same change in the other.
 */
#include "displays/hires/hires_layout.h"

#include "core/screen/text.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr double FULL_SCALE_POWER = 32767.0 * 32767.0;
constexpr double SN_DECADES = 6;
constexpr int LOWEST_SN_BAR = 2; // pixels

/// A button of `half_cells` half characters' width.
Button button_at(int x, int y, int half_cells) {
    return {x, x + half_cells * text_width / 2, y, y + text_height};
}

Button two_digits_at(int x, int y) {
    return {x, x + 2 * text_width - 1, y, y + text_height - 1};
}

void place_buttons(HiresLayout& layout, const WindowRect& rect, bool with_map65_buttons) {
    const int bottom_row = layout.spectrum_bottom - text_height;
    // Widths are twice the number of digits plus one, which leaves half a character to spare: four
    // digits take 9 half cells, or 36 pixels with text 8 wide.
    layout.avgnum = button_at(rect.xleft + 2, rect.ytop + 2, 9);
    layout.gain = button_at(rect.xleft + 5 * text_width / 2 + 2, bottom_row, 7);
    layout.zero = button_at(rect.xright - 7 * text_width / 2 - 2, bottom_row, 7);
    if (with_map65_buttons) {
        layout.map65_gain = button_at(layout.gain.x2 + text_width / 2, bottom_row, 5);
        layout.map65_strong = button_at(layout.map65_gain.x2 + text_width / 2, bottom_row, 3);
    }

    // Filled from the right, so the last switch stays at a fixed distance from the right edge.
    // Buttons are 1.5 characters wide and 2 apart, leaving half a character between them.
    int centre = rect.xright - 7 * text_width / 2;
    for (auto button = layout.sellim.rbegin(); button != layout.sellim.rend();
         ++button, centre -= 2 * text_width)
        *button = button_at(centre - 3 * text_width / 4, rect.ytop + 3 * text_height / 2 + 2, 3);

    layout.dumb_percent = two_digits_at(rect.xleft + 2, layout.curve_top);
    layout.clever_percent = two_digits_at(rect.xright - 2 * text_width - 2, layout.curve_top);
}

} // namespace

// One pixel to the left of the scale stands for a power of 1.
LevelScale::LevelScale(int x1, int x2)
    : x1_(x1), x2_(x2), nepers_per_pixel_(std::log(FULL_SCALE_POWER) / (x2 - x1 + 1.5)) {}

int LevelScale::x_of(double power) const {
    return x1_ + clamp_to_int(std::log(power) / nepers_per_pixel_ - 1, 0, x2_ - x1_);
}

double LevelScale::power_at(int x) const {
    return std::exp((x - x1_ + 1) * nepers_per_pixel_);
}

int SnScale::y_of(float ratio) const {
    constexpr double ROUNDING = 0.01; // so that a ratio read back from the file finds its own row
    // With a height of 120 a decade takes 20 pixels, so a ratio of 1000 gives a bar of 60. Ratios
    // near 1 or below still show 2 pixels.
    return bottom - clamp_to_int(std::log10(ratio) * height / SN_DECADES + ROUNDING, LOWEST_SN_BAR, height);
}

float SnScale::ratio_at(int y) const {
    return static_cast<float>(std::pow(10, SN_DECADES * std::max(bottom - y, LOWEST_SN_BAR) / height));
}

bool HiresLayout::covers(int x, int y) const {
    const auto has_pixel = [&](const Button& button) { return button.contains(x, y); };
    // The averaging button and the left read-out are left out because they lie above and to the
    // left of the curve's area.
    return std::ranges::any_of(sellim, has_pixel) ||
           std::ranges::any_of(std::array{gain, zero, map65_gain, map65_strong, clever_percent}, has_pixel);
}

int hg_min_height() {
    // The curve starts 2.5 text rows below the top and ends 1.5 above the bottom. The extra pixels
    // keep curve_top above curve_bottom.
    return 4 * text_height + 5;
}

HiresLayout lay_out_hg(const WindowRect& rect, int bins, bool with_timf2_buttons, bool with_map65_buttons) {
    HiresLayout layout;
    const int last_x = rect.xright - text_width - 3;
    // A transform with fewer bins than there are columns gives a shorter curve, which stays
    // against the right margin while the left one widens.
    layout.points = std::min(bins, last_x - (rect.xleft + 2 * text_width + 2));
    layout.first_x = last_x - layout.points;

    const int half_row = text_height / 2;
    layout.curve_top = rect.ytop + 3 * text_height / 2 + text_height + 1;
    layout.curve_bottom = rect.ybottom - 3 * text_height / 2 - 1;
    layout.level_top = rect.ybottom - 2 * half_row - 2;
    layout.spectrum_bottom = layout.level_top - 4 - (with_timf2_buttons ? text_height + 4 : 0);
    layout.levels = {rect.xleft + 3 * text_width + 3 * text_width / 2, rect.xright - 2 * text_width - 2};
    layout.sn = {layout.curve_bottom, layout.curve_bottom - rect.ytop - 2 * text_height};
    place_buttons(layout, rect, with_map65_buttons);
    return layout;
}

} // namespace nivora
