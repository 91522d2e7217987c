/*
 * Draws the cg window: a matrix of hits that fades with each redraw, a marker line across it and
 * rows of power figures below. start reads the window's file, falls back on defaults where it does
 * not fit, and opens the window. draw then runs for each picture and takes the recent mean and
 * peak from the cg_power ring for the read-outs. After a button has changed a switch in cg,
 * after_action remakes the window and brings the oscilloscope and the meter window into line with
 * it. The long average is steered through cg_long_avg_count, which other threads may change while
 * a picture is drawn.
 */
#include "displays/coherent/coherent_window.h"

#include "core/base/format.h"
#include "core/params/bg.h"
#include "core/params/graph_file.h"
#include "core/params/ui.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/graph_window.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "displays/coherent/baseband_oscilloscope.h"
#include "displays/common/plot_height.h"
#include "displays/common/waterfall_colours.h"
#include "displays/meter/meter_window.h"
#include "narrowband/baseband/measurements.h"
#include "narrowband/baseband/setup.h"
#include "narrowband/coherent_display.h"

#include <algorithm>
#include <utility>

namespace nivora {
namespace {

constexpr int HELP_CG = 68;
constexpr int HELP_CG_OSCILLOSCOPE = 69;
constexpr int HELP_CG_METER = 99;
constexpr int HELP_CG_EDGE = 101;

constexpr int CELL_PIXELS = 3;

/// The text rows below the matrix, counted up from the window's foot.
enum ReadoutRow { ROW_AVERAGE = 1, ROW_PEAK, ROW_HIGHEST_PEAK, ROW_LONG_AVERAGE, ROW_LONG_COUNT };

// One table serves reading, saving and cg_file_fields, so a field added here reaches all three.
constexpr Field<CoherentRecord> cg_fields[] = {
    {"Meter graph on", &CoherentRecord::meter_graph_on},
    {"Oscill on", &CoherentRecord::oscill_on},
};

struct RecentPower {
    float mean = 0;
    float peak = 0;
};

// Goes back over the newest cg_power_avgnum entries: the mean is the average of their means, the
// peak the largest of their peaks.
RecentPower recent_power() {
    RecentPower power;
    const std::int64_t newest = cg_power.written() - 1;
    for (int age = 0; age < cg_power_avgnum; ++age) {
        const std::int64_t entry = newest - age;
        power.mean +=
            load_relaxed(cg_power.item(entry, CG_MEAN_POWER)[0]) / static_cast<float>(cg_power_avgnum);
        power.peak = std::max(power.peak, load_relaxed(cg_power.item(entry, CG_PEAK_POWER)[0]));
    }
    return power;
}

class CoherentWindow : public GraphWindow {
public:
    CoherentWindow() : GraphWindow(cg, {.type = WINTYPE_CG, .fixed_size = true, .edge_help = HELP_CG_EDGE}) {}

    void start() {
        const auto [width, height] = min_size();
        const auto defaults = [this] {
            static_cast<WindowRect&>(cg) = default_rect();
            cg.meter_graph_on = 1;
            cg.oscill_on = 0;
        };
        const bool read = read_graph_file(GRAPH_CG, cg, cg_fields, defaults);
        // Noted before the size check, as defaults() overwrites the edges in cg.
        if (read)
            note_place_in_file(WindowPlace{cg});
        // The size is fixed, so a file with any other size is dropped whole, its switches
        // included.
        if (!read || cg.width() != width || cg.height() != height)
            defaults();
        // Both switches end up as 0 or 1, which the buttons rely on when they flip them with ^ 1.
        cg.meter_graph_on = cg.meter_graph_on == 1;
        // Only expert mode has the 'o' button, so in other modes an oscilloscope left on in the
        // file could not be switched off here.
        cg.oscill_on = is_expert() ? cg.oscill_on & 1 : 0;
        open();
        mg_show_hide();
    }

    void draw() {
        // While the window is dragged only its frame moves.
        if (!shown() || cg.xleft != laid_out_.xleft || cg.ytop != laid_out_.ytop)
            return;
        draw_matrix();
        const RecentPower power = recent_power();
        draw_levels(power);
        draw_long_average(power.mean);
    }

private:
    // ROW_LONG_COUNT is the last of the rows, 5, so the height has room for five rows of text
    // under the square matrix.
    WindowSize min_size() const override {
        return {CELL_PIXELS * cg_size + 2, CELL_PIXELS * cg_size + ROW_LONG_COUNT * text_height + 6};
    }

    /// At the right edge, its foot level with the baseband window's.
    WindowRect default_rect() const {
        const auto [width, height] = min_size();
        // Top, bottom, left, right. The place hangs on bg.ybottom, which must be set by then.
        return {bg.ybottom - height, bg.ybottom, screen_width - 1 - width, screen_width - 1};
    }

    std::optional<WindowPlace> default_place() const override { return WindowPlace{default_rect()}; }

    void lay_out() override {
        // Lets draw() go on: it paints nothing while the edges in cg differ from this copy.
        laid_out_ = cg;
        cg_xcenter = (cg.xleft + cg.xright) / 2;
        // The matrix is square, so half the width also leads to its middle row. For 32 cells the
        // width is 98: the centre is at ytop + 50 and the line below the matrix at ytop + 99,
        // clear of the last cell row at ytop + 96.
        cg_ycenter = cg.ytop + cg.width() / 2 + 1;
        cg_marker_x = cg_xcenter;
        cg_marker_y = cg_ycenter;
        square_bottom_ = cg_ycenter + cg.width() / 2;
        nvr_hline(cg.xleft + 1, square_bottom_, cg.xright - 1, GREY);

        const int x = cg.xleft + text_width - 1;
        if (is_expert())
            add_letter_button(x, cg.ybottom - text_height / 2 - 1, 'o', HELP_CG_OSCILLOSCOPE,
                              [] { cg.oscill_on = cg.oscill_on ^ 1; });
        add_letter_button(x, cg.ybottom - 5 * (text_height / 2) + 5, 's', HELP_CG_METER,
                          [] { cg.meter_graph_on = cg.meter_graph_on ^ 1; });
    }

    void after_action() override {
        const ScreenPause pause;
        // Asked before the restart, which erases the picture and with it the answer.
        const std::optional<int> scope_left = cg_oscill_left();
        restart_cg_oscill();
        make();
        reset_baseband_pointers();
        mg_show_hide();
        // Only an oscilloscope that was shown and is now off leaves a gap in the windows it
        // covered.
        if (scope_left && cg.oscill_on == 0)
            remake_windows_right_of(*scope_left);
    }

    /// The oscilloscope is drawn over the windows, and they are drawn anew when it goes. The baseband window
    /// is made by the restart of the narrowband chain, as after its own controls.
    void remake_windows_right_of(int x) {
        for (GraphWindow* window : screen_windows()) {
            // This window has just been made, and those that end left of x were never covered.
            if (window == this || window->rect().xright < x)
                continue;
            if (window->type() == WINTYPE_BG)
                ++listen_change_counter;
            else
                window->make();
        }
    }

    void save() override { write_graph_file(GRAPH_CG, cg, cg_fields); }
    int help_inside(int /*x*/, int /*y*/) const override { return HELP_CG; }

    static int row_y(ReadoutRow row) { return cg.ybottom - row * text_height; }

    void draw_matrix() const {
        constexpr float FADING = 0.8F; // for each redraw
        for (int cell = 0; cell < cg_size * cg_size; ++cell) {
            // The value from before the fading is painted: 10 hits show as step 11, and at the
            // next redraw, with none added, 8 show as step 9. The + 1 keeps an empty cell off
            // black, and from 20 hits on a cell is white.
            const float hits = load_relaxed(cg_matrix[cell]);
            store_relaxed(cg_matrix[cell], hits * FADING);
            nvr_fill_box(cg.xleft + 1 + cell % cg_size * CELL_PIXELS,
                         cg.ytop + 1 + cell / cg_size * CELL_PIXELS, CELL_PIXELS, CELL_PIXELS,
                         waterfall_colour(hits + 1));
        }
        // The axes and the marker come after the cells, which paint over them each time.
        nvr_line(cg_xcenter, cg.ytop, cg_xcenter, square_bottom_, DARK_GREY);
        nvr_hline(cg.xleft + 1, cg_ycenter, cg.xright - 1, DARK_GREY);
        const int side = CELL_PIXELS * cg_size;
        // Kept inside the matrix, because a line beyond it would not be painted over by the next
        // redraw's cells.
        nvr_line(cg_xcenter, cg_ycenter, std::clamp<int>(cg_marker_x, cg.xleft + 1, cg.xleft + side),
                 std::clamp<int>(cg_marker_y, cg.ytop + 1, cg.ytop + side), YELLOW);
    }

    static void draw_levels(const RecentPower& power) {
        constexpr int WIDTH = 5;
        const int x = cg.xleft + 2 * text_width;
        const float scale = strong_signal_power_correction() * baseb_power_scale;
        const float peak = scale * power.peak;
        // Six decimals are more than five characters can hold, so the width limits what is shown.
        text_at_pixel(x, row_y(ROW_AVERAGE), db_text(scale * power.mean, 6, WIDTH));
        text_at_pixel(x, row_y(ROW_PEAK), db_text(peak, 2, WIDTH));
        if (peak > cg_peak_max) {
            cg_peak_max = peak;
            text_at_pixel(x, row_y(ROW_HIGHEST_PEAK), db_text(peak, 2, WIDTH));
        }
    }

    // A negative cg_long_avg_count means off, otherwise it is the number of means summed so far.
    void draw_long_average(float mean_power) {
        constexpr int WIDTH = 7;
        const int before = cg_long_avg_count;
        if (before < 0) {
            // The two rows are cleared once after the stop. The count stands above the average, so
            // the box starts at ROW_LONG_COUNT.
            if (std::exchange(long_average_shown_, false))
                nvr_fill_box(cg.xleft + 1, row_y(ROW_LONG_COUNT), CELL_PIXELS * cg_size, 2 * text_height,
                             BLACK);
            return;
        }
        const int count = before + 1;
        // The count is replaced only if it is still `before`. If another thread has changed it,
        // this mean is left out rather than added to a sum that has been stopped or begun anew.
        if (!cg_long_avg_count.replace(before, count)) // switched off or restarted this moment
            return;
        const float sum = cg_long_avg_sum += mean_power;
        // The count is at least 1 here. Means of 2 and 4 give a sum of 6 and an average of 3.
        text_at_pixel(cg.xleft + 1, row_y(ROW_LONG_AVERAGE),
                      db_text(sum / count * baseb_power_scale, 6, WIDTH));
        text_at_pixel(cg.xleft + 1, row_y(ROW_LONG_COUNT), fit_text(format("%3d", count), WIDTH));
        long_average_shown_ = true;
    }

    // The edges at the last lay_out, which cg leaves behind during a drag.
    WindowRect laid_out_;
    int square_bottom_ = 0;
    // Whether the long average's rows hold text that is still to be cleared after a stop.
    bool long_average_shown_ = false;
};

CoherentWindow coherent_window;

} // namespace

Fields<CoherentRecord> cg_file_fields() {
    return cg_fields;
}

void init_cg() {
    coherent_window.start();
}

void draw_cg_iq_grid() {
    coherent_window.draw();
}

void toggle_cg_long_average() {
    const bool start = cg_long_avg_count < 0;
    // The sum is cleared before the count leaves -1, for from then on the screen thread adds to
    // it. The other way round, a mean added in between would be wiped out but still counted.
    if (start)
        cg_long_avg_sum = 0;
    cg_long_avg_count = start ? 0 : -1;
}

} // namespace nivora
