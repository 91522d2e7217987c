/*
 * Keeps the radar window: reads its place and three settings from a file, lays out their entry
 * boxes and paints the echo picture. init_rg fills `rg` before it opens the window, because
 * drawing and layout both take the edges from there. Each layout builds the boxes anew and hands
 * the picture size to fit_radar; draw_picture then paints around those boxes. A typed value goes
 * into `rg` and its box, then to the file, and a redraw request brings the picture in line with
 * it.
 */
#include "displays/tx/radar_window.h"

#include "core/base/format.h"
#include "core/params/graph_file.h"
#include "core/params/rg.h"
#include "core/params/wg.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/graph_window.h"
#include "core/screen/redraw.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "displays/common/text_button.h"
#include "displays/common/waterfall_colours.h"
#include "transmitter/radar/radar.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace nivora {
namespace {

constexpr int HELP_RADAR_WINDOW = 372;
constexpr int HELP_RADAR_TIME = 373;
constexpr int HELP_RADAR_ZERO = 374;
constexpr int HELP_RADAR_GAIN = 375;
constexpr int HELP_RESIZE_WINDOW = 100;
constexpr int LABEL_CHARACTERS = 4;

constexpr int ENTRY_CHARACTERS = 4;

// One table serves the file, the limits of typed values and the labels. lay_out picks its entries
// by index, so a change of order here must be matched there.
constexpr Field<RadarWindowRecord> rg_fields[] = {
    {"Time", &RadarWindowRecord::time, {0.01, 999}},
    {"Zero", &RadarWindowRecord::zero, {-99, 99}},
    {"Gain", &RadarWindowRecord::gain, {0.01, 99}},
};

bool read_rg() {
    const auto lines = with_window_edges(rg, bind_fields(rg, rg_fields));
    if (!read_par_file(graph_file_name(GRAPH_RG), lines))
        return false;
    clamp_to_limits(lines);
    const WindowRect screen{0, screen_height - 1, 0, screen_last_xpixel};
    // Both corners must lie on the screen and the window must hold 10 characters by 6 text rows.
    // Otherwise init_rg falls back on the defaults.
    return screen.contains(rg.xleft, rg.ytop) && screen.contains(rg.xright, rg.ybottom) &&
           rg.width() >= 10 * text_width && rg.height() >= 6 * text_height;
}

void set_rg_defaults() {
    // A failed read_rg may have filled part of the record, so everything is cleared before the new
    // edges are set.
    rg = {};
    rg.xright = screen_last_xpixel;
    rg.xleft = saturate(0.4 * screen_width + 2);
    rg.ytop = wg.ybottom + 2;
    rg.ybottom = saturate(rg.ytop + 0.3 * screen_height);
    // When `wg` reaches far down, the window is pushed up to end one text row above the last
    // screen row, with six text rows of height.
    if (const int lowest = screen_height - text_height - 1; rg.ybottom > lowest) {
        rg.ybottom = lowest;
        rg.ytop = lowest - 6 * text_height;
    }
}

class RadarWindow final : public GraphWindow {
public:
    RadarWindow() : GraphWindow(rg, {.type = WINTYPE_RG, .edge_help = HELP_RESIZE_WINDOW}) {}

    void draw_picture() const {
        const EchoPicture picture = radar_picture();
        if (!shown() || picture.power.empty())
            return;
        // Whole pixels only: 500 pixels for 120 bins give 4 columns each. With fewer pixels than
        // bins this is 0, the column loop does not run and the remainder by zero below is never
        // reached.
        const int columns_per_bin = picture_size().width / picture.radar_bins;
        const int rows_per_line = picture_size().height / picture.radar_echo_lines;
        const ColourScale scale{0.1f * (rg.zero + 1), 10 * rg.gain};
        for (int line = 0; line < picture.radar_echo_lines; ++line) {
            const float* const power = &picture.power[line * picture.radar_bins];
            // The last bin has no right-hand neighbour, so it only ends the interpolation. With 4
            // columns per bin, column 6 lies halfway between bins 1 and 2.
            for (int column = 0; column < (picture.radar_bins - 1) * columns_per_bin; ++column) {
                const int bin = column / columns_per_bin;
                const float between =
                    static_cast<float>(column % columns_per_bin) / static_cast<float>(columns_per_bin);
                const float value = std::lerp(power[bin], power[bin + 1], between);
                // A value of zero or less has no usable logarithm and is painted black.
                const Colour colour = value > 0 ? waterfall_colour(scale.step(std::log10(value))) : BLACK;
                for (int row = line * rows_per_line; row < (line + 1) * rows_per_line; ++row)
                    plot(rg.xleft + 1 + column, rg.ybottom - 1 - row, colour);
            }
        }
    }

private:
    static EchoAnalysis::Size picture_size() { return {rg.width() - 2, rg.height() - 2}; }

    void plot(int x, int y, Colour colour) const {
        // The gain box stands right above the zero box with the same sides, so one test from its
        // top row downwards spares both of them and their labels.
        const bool on_an_entry = (y >= gain_area_.y1 && x >= gain_area_.x1 - label_width()) ||
                                 (y >= time_area_.y1 && x <= time_area_.x2 + label_width());
        if (!on_an_entry)
            nvr_set_pixel(x, y, colour);
    }

    static int label_width() { return (LABEL_CHARACTERS + 1) * text_width; }

    WindowSize min_size() const override { return {4 * label_width() + 2 * text_width, 4 * text_height}; }
    int help_inside(int, int) const override { return HELP_RADAR_WINDOW; }
    void save() override { write_graph_file(GRAPH_RG, rg, rg_fields); }

    void lay_out() override {
        const int width = 9 * text_width / 2;
        const int bottom = rg.ybottom - 2;
        const int top = bottom - text_height;
        time_area_ = {rg.xleft + 2, rg.xleft + 2 + width, top, bottom};
        const Button zero_area{rg.xright - 2 - width, rg.xright - 2, top, bottom};
        gain_area_ = {zero_area.x1, zero_area.x2, top - text_height - 2, top - 2};
        add_entry(time_area_, rg_fields[0], HELP_RADAR_TIME);
        add_entry(zero_area, rg_fields[1], HELP_RADAR_ZERO);
        add_entry(gain_area_, rg_fields[2], HELP_RADAR_GAIN);
        // Each box is named on the side that faces the middle.
        text_at_pixel(time_area_.x2 + text_width / 2, top + 1, rg_fields[0].key);
        for (const auto& [area, field] :
             {std::pair{zero_area, rg_fields[1]}, std::pair{gain_area_, rg_fields[2]}})
            text_at_pixel(area.x1 - label_width() + text_width / 2, area.y1 + 1, field.key);
        fit_radar(picture_size()); // moving or resizing the window keeps the lock
    }

    void add_entry(const Button& area, const Field<RadarWindowRecord>& field, int help) {
        // The callbacks keep references to this setting and to `field`. That works because `rg`
        // and rg_fields outlive the window's controls; a temporary copy of a field must not be
        // passed in.
        Shared<float>& setting = rg.*std::get<Shared<float> RadarWindowRecord::*>(field.member);
        const auto show = [area, &setting] {
            // Four characters are kept, so 12.345678 shows as "12.3" and -99 as "-99.".
            show_text_button(area, format("%f", setting.load()).substr(0, ENTRY_CHARACTERS));
        };
        const auto done = [this, show, &setting, &field](const EntryValue& value) {
            const ScreenPause pause;
            // Typing 500 for the gain stores 99. The box is rewritten from the stored value, so
            // the user sees what was really taken.
            setting = static_cast<float>(std::clamp(value.as_double(), field.limits.min, field.limits.max));
            show();
            save();
            request_redraw(redraw_rg);
        };
        add_control({.area = area, .help = help, .entry = {NUM_ENTRY_FLOAT, ENTRY_CHARACTERS, done}});
        show();
    }

    Button time_area_;
    Button gain_area_;
};

RadarWindow window;

} // namespace

Fields<RadarWindowRecord> rg_file_fields() {
    return rg_fields;
}

void init_rg() {
    if (!read_rg())
        set_rg_defaults();
    window.open();
}

void draw_rg_picture() {
    window.draw_picture();
}

} // namespace nivora
