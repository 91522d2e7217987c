/*
 * Holds the AFC window's settings in `ag` and turns them into controls, bars and the AgLayout that
 * AgPicture draws from. init_ag reads and corrects the settings before it opens the window;
 * lay_out then applies them to the AFC, places the controls and may lower a setting whose bar
 * would not fit. A dragged bar changes its setting at once but reaches the AFC and the file when
 * the drag is over. The functions at the end serve the screen thread and touch the graph only
 * while the window is shown.
 */
#include "displays/afc/ag_window.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/ag.h"
#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/graph_file.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/graph_window.h"
#include "core/screen/redraw.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "displays/afc/ag_picture.h"
#include "displays/frequency/frequency_readouts.h"
#include "narrowband/afc/afc_control.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr int HELP_AFC_MIN_SNR = 21;
constexpr int HELP_AFC_MIN_SNR_FFT2 = 22;
constexpr int HELP_AFC_LOCK_RANGE = 23;
constexpr int HELP_AFC_SEARCH_RANGE = 24;
constexpr int HELP_AFC_EXPAND = 25;
constexpr int HELP_AFC_CONTRACT = 26;
constexpr int HELP_AFC_MODE = 27;
constexpr int HELP_AFC_WEIGHTS = 28;
constexpr int HELP_AFC_AVGNUM = 29;
constexpr int HELP_AFC_AVGNUM_FFT2 = 30;
constexpr int HELP_AFC_DELAY = 31;
constexpr int HELP_AFC_FIT_POINTS = 32;
constexpr int HELP_AFC_EDGE = 100;
constexpr int HELP_AFC_GRAPH = 380;
constexpr int HELP_AFC_READOUT = 381;

constexpr int AG_CHECK_VALUE = 5550024;
constexpr float NARROWEST_RANGE = 0.01F; // Hz
constexpr float WIDEST_RANGE = 5000;
constexpr float LOWEST_MIN_SNR = 1.1F;
// A bar of height 1 stands for 10 to the power 1.5, a ratio of about 31.6.
constexpr float SNR_BAR_DECADES = 1.5F;

constexpr Field<AfcWindow> ag_fields[] = {
    {"mode", &AfcWindow::mode, {}},
    {"avgnum", &AfcWindow::avgnum, {}},
    {"window", &AfcWindow::window, {}},
    {"fit points", &AfcWindow::fit_points, {}},
    {"delay", &AfcWindow::delay, {}},
    {"check", &AfcWindow::check, {.exactly = AG_CHECK_VALUE}},
    {"min S/N", &AfcWindow::min_snr, {}},
    {"search range", &AfcWindow::search_range, {}},
    {"lock_range", &AfcWindow::lock_range, {}},
    {"freq range", &AfcWindow::freq_range, {}},
};

/// How a bar's height, from 0 to 1, stands for its setting.
struct BarScale {
    Colour colour;
    int help;
    int help_with_second_fft;
    float (*height)();
    // Undoes height(), apart from limits: a lock range of 20 Hz in a range of 100 Hz gives height
    // 0.4, and 0.4 gives 20 Hz back.
    void (*set)(float height);
};

constexpr std::array<BarScale, 3> BAR_SCALES{{
    {DARK_BLUE, HELP_AFC_MIN_SNR, HELP_AFC_MIN_SNR_FFT2,
     [] { return std::log10(ag.min_snr) / SNR_BAR_DECADES; },
     [](float height) { ag.min_snr = std::max(LOWEST_MIN_SNR, std::pow(10.0F, height * SNR_BAR_DECADES)); }},
    {DARK_RED, HELP_AFC_LOCK_RANGE, HELP_AFC_LOCK_RANGE, [] { return 2 * ag.lock_range / ag.freq_range; },
     [](float height) { ag.lock_range = 0.5F * height * ag.freq_range; }},
    {DARK_GREEN, HELP_AFC_SEARCH_RANGE, HELP_AFC_SEARCH_RANGE, [] { return ag.search_range; },
     [](float height) { ag.search_range = height; }},
}};

void set_default_ag() {
    const auto lock_range = static_cast<float>(genparm[GP_AFC_LOCK_RANGE]);
    ag.ybottom = static_cast<int>(0.9 * screen_height);
    ag.ytop = ag.ybottom - screen_height / 5;
    ag.xright = screen_last_xpixel;
    ag.xleft = ag.xright - static_cast<int>(0.3 * screen_width);
    ag.mode = AFC_MODE_ON;
    ag.avgnum = 11;
    ag.window = 1;
    ag.fit_points = 25;
    ag.delay = 17;
    ag.min_snr = 1.5F;
    ag.search_range = 1;
    // Twice a tenth over a fifth makes the lock-range bar 1 high, more than place_bars allows, so
    // the first layout with these defaults already lowers lock_range a little.
    ag.lock_range = 0.1F * lock_range;
    ag.freq_range = 0.2F * lock_range;
}

/// A value out of range in the file is corrected, not refused.
void correct_ag() {
    ag.mode = ag.mode == AFC_MODE_OFF ? AFC_MODE_OFF : AFC_MODE_ON;
    if (ag.avgnum >= 1000)
        ag.avgnum = 5;
    ag.window &= 1;
    // min_size grows with the fit points, so this cap also bounds the least width of the window.
    ag.fit_points = std::clamp(ag.fit_points, 1, 3 * screen_width / 4);
    ag.freq_range = std::clamp(ag.freq_range, NARROWEST_RANGE, WIDEST_RANGE);
}

class AfcGraphWindow : public GraphWindow {
public:
    AfcGraphWindow() : GraphWindow(ag, {.type = WINTYPE_AG, .edge_help = HELP_AFC_EDGE}) {}

    // Built before layout_, which is declared further down. The constructor just binds the
    // reference and must not read the layout.
    AgPicture picture{layout_};

private:
    WindowSize min_size() const override {
        return {6 * text_width + std::max(ag.fit_points + 20, 24 * text_width) + 2, 5 * text_height};
    }

    // set_geometry comes first because the steps below measure by layout_. The AFC is set before
    // the controls are made, since that call returns the average count that the Avg button shows.
    void lay_out() override {
        const bool grown = set_geometry();
        const int fit_points_before = fit_points_;
        afc_avgnum_ = apply_afc_settings(layout_.graph_width);
        fit_points_ = ag.fit_points;
        // More fit points than before, or a graph of another width or greater height, start the
        // search anew; fit_points_ begins at 0, so the first layout does too.
        if (grown || fit_points_ > fit_points_before)
            restart_afc_search();
        add_range_buttons();
        add_text_buttons();
        place_bars();
        apply_afc_settings(layout_.graph_width); // a bar that overshot has lowered its setting
        // update_graph draws no dots from here until make_graph has filled the columns again.
        picture.forget();
    }

    void save() override { write_graph_file(GRAPH_AG, ag, ag_fields); }

    void request_redraws() override {
        request_redraw(redraw_ag_graph);
        request_redraw(redraw_ag);
        wake_screen();
    }

    MouseAction press_inside(MousePress press) override {
        const int bar = bar_at(press.x, press.y);
        if (bar < 0 || press.button != MouseButton::LEFT)
            return {};
        // The first function moves just the bar and its setting; applying it to the AFC and
        // writing the file are left to the second.
        return {[this, bar] { drag_bar(bar); },
                [this] {
                    apply_afc_settings(layout_.graph_width);
                    save();
                }};
    }

    int help_inside(int x, int y) const override {
        const int bar = bar_at(x, y);
        if (bar < 0)
            return y <= layout_.title_bottom ? HELP_AFC_READOUT : HELP_AFC_GRAPH;
        return second_fft_enabled() ? BAR_SCALES[bar].help_with_second_fft : BAR_SCALES[bar].help;
    }

    std::vector<Button> help_areas() const override { return {bar_area(0), bar_area(1), bar_area(2)}; }

    /// True when the graph has another width or has become taller.
    bool set_geometry() {
        const AgLayout before = layout_;
        layout_.rect = ag;
        layout_.title_bottom = ag.ytop + 3 * text_height / 2;
        layout_.bar_top = layout_.title_bottom + 2;
        layout_.bar_bottom = ag.ybottom - text_height - 4;
        // Six and a half characters hold the six-character frequency labels and, in the same
        // columns, the three bars.
        layout_.graph_left = ag.xleft + 13 * text_width / 2;
        layout_.graph_width = ag.xright - layout_.graph_left - 1;
        layout_.freq_range = ag.freq_range;
        return layout_.graph_width != before.graph_width ||
               ag.ybottom - ag.ytop > before.rect.ybottom - before.rect.ytop;
    }

    void add_range_buttons() {
        const auto scale_range = [](float factor) {
            // factor is captured by value because the function is called after scale_range has
            // returned. One press up and one down do not cancel: 100 Hz goes to 50 and then to 80.
            return [factor] {
                ag.freq_range = std::clamp(ag.freq_range * factor, NARROWEST_RANGE, WIDEST_RANGE);
            };
        };
        const int y = ag.ytop + text_height / 2 + 3;
        add_letter_button(ag.xleft + text_width, y, GLYPH_UP, HELP_AFC_EXPAND, scale_range(0.5F));
        add_letter_button(ag.xleft + 3 * text_width, y, GLYPH_DOWN, HELP_AFC_CONTRACT, scale_range(1.6F));
    }

    void add_text_buttons() {
        layout_.buttons.clear();
        add_text_button(ag.mode == AFC_MODE_ON ? "M" : "-",
                        {.help = HELP_AFC_MODE, .action = [] {
                             ag.mode = ag.mode == AFC_MODE_ON ? AFC_MODE_OFF : AFC_MODE_ON;
                             request_redraw(redraw_bg_buttons);
                             ++listen_change_counter;
                         }});
        add_text_button(ag.window != 0 ? "W" : "-",
                        {.help = HELP_AFC_WEIGHTS, .action = [] { ag.window ^= 1; }});
        add_number_button("Avg", afc_avgnum_, ag.avgnum,
                          second_fft_enabled() ? HELP_AFC_AVGNUM_FFT2 : HELP_AFC_AVGNUM);
        add_number_button("Fit", ag.fit_points, ag.fit_points, HELP_AFC_FIT_POINTS);
        add_number_button("Del", ag.delay, ag.delay, HELP_AFC_DELAY);
    }

    void add_number_button(const char* name, int shown, int& setting, int help) {
        Control control{.help = help};
        // With the AFC off the number is shown but cannot be typed. `setting` refers to a field of
        // ag, so the captured reference stays valid after this function returns.
        if (ag.mode == AFC_MODE_ON)
            control.entry = {NUM_ENTRY_INT, 3, [this, &setting](const EntryValue& value) {
                                 setting = value.as_int();
                                 apply_afc_settings(
                                     layout_.graph_width); // limits it before it sizes the window
                                 make();
                             }};
        add_text_button(format("%s%3d", name, shown), std::move(control));
    }

    void add_text_button(const std::string& label, Control control) {
        const int x = layout_.buttons.empty() ? ag.xleft + 2 : layout_.buttons.back().area.x2 + 2;
        const int width = static_cast<int>(label.size()) * text_width + text_width / 2;
        control.area = {x, x + width, ag.ybottom - text_height - 3, ag.ybottom - 2};
        layout_.buttons.push_back({add_control(std::move(control)), label});
    }

    // Measured up to the window's top edge, beyond bar_top, so a bar that fills its room still has
    // a height below 1.
    float bar_length() const { return static_cast<float>(layout_.bar_bottom - ag.ytop); }

    void place_bars() {
        const float tallest = static_cast<float>(layout_.bar_bottom - layout_.bar_top) / bar_length();
        for (int n = 0; n < std::ssize(BAR_SCALES); ++n) {
            // With rows 126 to 326 for the bars and the window's top at 100, tallest is 200 / 226
            // or 0.885; a higher setting is cut down, so the minimum S/N ends at about 21.
            if (BAR_SCALES[n].height() > tallest)
                BAR_SCALES[n].set(tallest);
            const int x = ag.xleft + 2 + n * (text_width + 2);
            layout_.bars[n] = {x, x + text_width - 1, top_of_bar(n), BAR_SCALES[n].colour};
        }
    }

    int top_of_bar(int bar) const {
        const double rows = std::round(BAR_SCALES[bar].height() * bar_length());
        return layout_.bar_bottom - clamp_to_int(rows, 0, layout_.bar_bottom - layout_.bar_top);
    }

    // The whole column from bar_top down, so a press above a low bar takes hold of it too.
    Button bar_area(int bar) const {
        return {layout_.bars[bar].x1, layout_.bars[bar].x2, layout_.bar_top, layout_.bar_bottom};
    }

    int bar_at(int x, int y) const {
        for (int bar = 0; bar < std::ssize(BAR_SCALES); ++bar)
            if (bar_area(bar).contains(x, y))
                return bar;
        return -1;
    }

    void drag_bar(int bar) {
        // Keeps the pointer's row within the graph and leaves the bar at least two rows.
        const int y = std::max(layout_.bar_top, std::min(action_pointer().y, layout_.bar_bottom - 2));
        if (y == layout_.bars[bar].top)
            return;
        BAR_SCALES[bar].set(static_cast<float>(layout_.bar_bottom - y) / bar_length());
        const ScreenPause pause;
        // Taken from the setting rather than from y, because the setting may have been limited:
        // with a bar_length of 226 the S/N bar stays 6 rows high however far down it is dragged.
        layout_.bars[bar].top = top_of_bar(bar);
        picture.show_bar(layout_.bars[bar]);
    }

    AgLayout layout_;
    int afc_avgnum_ = 1;
    int fit_points_ = 0;
};

AfcGraphWindow window;

} // namespace

Fields<AfcWindow> ag_file_fields() {
    return ag_fields;
}

void init_ag() {
    if (!afc_configured())
        return;
    if (!read_graph_file(GRAPH_AG, ag, ag_fields, set_default_ag))
        set_default_ag();
    // Done before open, since laying out divides by freq_range and min_size uses fit_points.
    correct_ag();
    window.open();
}

void show_ag_buttons() {
    if (window.shown())
        window.picture.show_buttons();
}

void make_ag_graph() {
    if (window.shown())
        window.picture.make_graph();
}

void update_ag_graph() {
    // The listening frequency is shown even when the AFC window is not.
    show_listening_freq();
    if (window.shown())
        window.picture.update_graph();
}

} // namespace nivora
