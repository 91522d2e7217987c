/*
 * Runs the S-meter window: where it opens, its buttons and calibration fields, and the cursors
 * that select points for the statistics. The settings live in `mg`, which the screen thread reads
 * too, so `change` edits it and makes the window again within one pause. `lay_out` brings `mg`
 * within its limits, hands it to the chart, rebuilds the buttons and repaints; the chart calls
 * back `draw_buttons` on the way. The drawing functions at the end leave a window that is not
 * shown alone.
 */
#include "displays/meter/meter_window.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/cg.h"
#include "core/params/genparm.h"
#include "core/params/graph_file.h"
#include "core/params/hg.h"
#include "core/params/run_state.h"
#include "core/params/wg.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/graph_window.h"
#include "core/screen/placement.h"
#include "core/screen/redraw.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "displays/meter/meter_chart.h"
#include "narrowband/baseband/measurements.h"
#include "narrowband/baseband/rings.h"
#include "transmitter/tx_window_file.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int HELP_MG_CALIBRATION = 90;
constexpr int HELP_MG_SCALE_TYPE = 91;
constexpr int HELP_MG_SLOWER = 92;
constexpr int HELP_MG_FASTER = 93;
constexpr int HELP_MG_EXPAND = 94;
constexpr int HELP_MG_COMPRESS = 95;
constexpr int HELP_MG_LOWER = 96;
constexpr int HELP_MG_RAISE = 97;
constexpr int HELP_MG_TRACKS = 98;
constexpr int HELP_MG_EDGE = 102;
constexpr int HELP_MG = 312;
constexpr int HELP_MG_SIGSHIFT = 341;

constexpr int CALIBRATION_CHARACTERS = 6;

constexpr Limits CALIBRATION_LIMITS{.min = -1000, .max = 1000};

constexpr Limits YGAIN_LIMITS{.min = 0.01F, .max = 100000};

// One table serves the reading, the writing and `keep_within_limits`, so a new setting needs its
// entry and its limits here.
constexpr Field<MeterRecord> mg_fields[] = {
    {"Scale type", &MeterRecord::scale_type, {.min = MG_SCALE_S_UNITS, .max = MG_SCALE_SN}},
    {"Avgnum", &MeterRecord::avgnum, {.min = 1}},
    {"Tracks", &MeterRecord::tracks, {.min = 0, .max = MG_HIDE_MEAN | MG_HIDE_PEAK}},
    {"Check", &MeterRecord::check, {.exactly = MG_CHECK_VALUE}},
    {"ygain", &MeterRecord::ygain, YGAIN_LIMITS},
    {"yzero", &MeterRecord::yzero, {.min = -1e8, .max = 1e8}},
    {"Cal dBm", &MeterRecord::cal_dbm, CALIBRATION_LIMITS},
    {"Cal S/N", &MeterRecord::cal_sn, CALIBRATION_LIMITS},
    {"Cal S/N sigshift", &MeterRecord::cal_sn_sigshift, CALIBRATION_LIMITS},
    {"Cal S-units", &MeterRecord::cal_s_units, {.min = -100, .max = 100}},
};

constexpr int DEFAULT_ROWS = 22;
constexpr int DEFAULT_COLUMNS = 14;

// At 5.5 characters this is well below the 12.5 at which the chart gives way to the bar.
WindowSize smallest_size() {
    return {11 * text_width / 2, 8 * text_height};
}

/// At the right edge under the waterfall. The coherent window has its place there too, so where they would
/// overlap, under the coherent window and above the TX window; where that overlaps another as well, at its
/// full width in the nearest gap that is tall enough for its scale; failing that, pushed off the others; and
/// where they leave no room for it, as small as it can be, in the nearest gap.
WindowRect meter_default_rect() {
    const auto from_row = [](int top) {
        WindowRect place{top, top + DEFAULT_ROWS * text_height,
                         screen_width - 1 - DEFAULT_COLUMNS * text_width, screen_width - 1};
        check_window_size(place, smallest_size());
        return place;
    };
    WindowRect place = from_row(wg.ybottom + 1);
    if (overlaps_a_window(place, &mg)) {
        WindowRect lower = from_row(cg.ybottom + 1);
        if (tx_active) // the TX window opens after this one, at the lower right
            lower.ybottom = std::min(lower.ybottom, tx_window_default_place().ytop - 1);
        if (lower.height() >= smallest_size().height && !overlaps_a_window(lower, &mg))
            return lower;
        // Cut to the room that is left, the chart would give way to the bar: at its full width in the
        // nearest gap instead, as tall as a gap allows.
        for (int rows = DEFAULT_ROWS; rows * text_height >= smallest_size().height; --rows) {
            // Each try starts from `place` again, one row shorter than the last, from 22 rows down
            // to 8.
            WindowRect moved = place;
            moved.ybottom = moved.ytop + rows * text_height;
            move_window_off(moved);
            if (!overlaps_a_window(moved, &mg))
                return moved;
        }
    }
    place_window(place, smallest_size());
    if (overlaps_a_window(place, &mg)) {
        fix_window_size(place, smallest_size());
        move_window_off(place);
    }
    return place;
}

void mg_defaults() {
    constexpr double SECONDS_PER_POINT = 0.05;
    mg = {};
    static_cast<WindowRect&>(mg) = meter_default_rect();
    // At 6000 samples per second, 0.05 s is 300 samples, rounded up to 512.
    mg.avgnum = round_up_to_power_of_2(saturate(SECONDS_PER_POINT * baseband_sampling_speed));
    mg.check = MG_CHECK_VALUE;
    mg.ygain = 2.21F * static_cast<float>(text_height);
    // With characters 16 pixels high the gain is 35.36 pixels per bel, so the foot of the scale
    // lies at 26 / 35.36 = 0.74 bel.
    mg.yzero = -26;
}

/// Whatever is saved must be accepted at the next start, or the calibrations would be lost with it.
void keep_within_limits() {
    constexpr double LONGEST_POINT_SECONDS = 3600;
    constexpr int MOST_SAMPLES = 1 << 29;
    clamp_to_limits(bind_fields(mg, mg_fields));
    // The table gives `avgnum` a lower limit only. The upper one is an hour of samples, or 2^29 if
    // that is less, so that the doubling by the slower arrow still fits in an int. Halving 1 gives
    // 0, which the table's limit has just turned back into 1.
    mg.avgnum =
        std::min(mg.avgnum, clamp_to_int(LONGEST_POINT_SECONDS * baseband_sampling_speed, 1, MOST_SAMPLES));
    // S/N needs the second FFT. Without it, a click on the dBm button leads back to S-units.
    if (mg.scale_type == MG_SCALE_SN && !second_fft_enabled())
        mg.scale_type = MG_SCALE_S_UNITS;
}

void set_avgnum(int samples) {
    mg.avgnum = samples;
    smeter_timf2_pos = -1;
}

// Returns a reference, so that a typed value goes straight into the field of the current scale.
// The dB scale has no calibration, and `add_fields` does not ask for one there.
float& calibration() {
    return mg.scale_type == MG_SCALE_DBM  ? mg.cal_dbm
           : mg.scale_type == MG_SCALE_SN ? mg.cal_sn
                                          : mg.cal_s_units;
}

class MeterWindow : public GraphWindow {
public:
    MeterWindow() : GraphWindow(mg, {.type = WINTYPE_MG, .edge_help = HELP_MG_EDGE}) {}

    // The settings and both ring positions are in place before `open`, so that the window starts
    // from valid numbers and without samples or points from before.
    void init_mg() {
        if (!read_graph_file(GRAPH_MG, mg, mg_fields, mg_defaults))
            mg_defaults();
        baseband.reader(BASEB_METER).move_to(baseband.written());
        chart_.start();
        open();
    }

    void redraw() {
        // `exchange` reads and clears the flag in one step, so a request made in between is not
        // lost. With the history forgotten, the chart starts empty.
        if (smeter_full_redraw.exchange(false))
            chart_.forget_history();
        chart_.redraw();
    }

    void draw_new_points() { chart_.draw_new_points(); }

    void draw_readouts() const {
        // No lines come back when the window is narrow, when the first cursor is off the chart, or
        // when the second is not to the right of the first.
        const std::vector<std::string> lines = chart_.statistics(cursor1_x_, cursor2_x_);
        if (lines.empty())
            return;
        draw_cursor(std::min<int>(cursor2_x_, mg.xright - 1), LIGHT_MAGENTA);
        // The figures need 16.5 characters of screen to the right of the first cursor.
        if (screen_width < cursor1_x_ + 33 * text_width / 2)
            return text_at_pixel(mg.xleft, mg.ytop + 3 * text_height, "ERROR");
        int y = mg.ytop + text_height;
        for (const std::string& line : lines)
            text_at_pixel(cursor1_x_ + text_width / 2, y += text_height, line);
    }

private:
    struct LabelledButton {
        Button area;
        std::string label;
    };

    WindowSize min_size() const override { return smallest_size(); }
    std::optional<WindowPlace> default_place() const override { return WindowPlace{meter_default_rect()}; }
    void save() override { write_graph_file(GRAPH_MG, mg, mg_fields); }
    int help_inside(int /*x*/, int /*y*/) const override { return HELP_MG; }

    void lay_out() override {
        // Comes first, because the chart, the labels and the letters below are taken from `mg`;
        // `tracks` and `scale_type` serve as array indices.
        keep_within_limits();
        chart_.lay_out();
        buttons_.clear();
        // A narrow window leaves the button areas at their old values, which does no harm: the
        // chart then returns before it calls `draw_buttons`.
        if (!chart_.narrow()) {
            add_arrows();
            add_fields();
        }
        if (mg.scale_type == MG_SCALE_SN) {
            // The S/N scale goes with `sellim_par7` at 1, and the switches of the high-resolution
            // window keep it there.
            hg.sellim_par7 = 1;
            request_redraw(redraw_sellim_buttons);
        }
        // Comes last, because it calls back `draw_buttons`, which needs the finished list and
        // areas.
        chart_.redraw();
    }

    /// The screen thread reads `mg`, so a change and the layout that follows from it go in one pause.
    void change(const std::function<void()>& edit) {
        const ScreenPause pause;
        edit();
        make();
    }

    // The actions of the buttons have already made the window within `change`; only a dragged edge
    // still needs it.
    void after_action() override {
        if (dragged_)
            make();
        dragged_ = false;
    }

    void drag_edge(Edge edge, int position) override {
        dragged_ = true;
        GraphWindow::drag_edge(edge, position);
    }

    void add_button(Button area, std::string label, int help, std::function<void()> edit) {
        // The action holds its own copy of `edit`, so callers may pass a temporary.
        buttons_.push_back(
            {add_control({.area = area, .help = help, .action = [=, this] { change(edit); }}), label});
    }

    Button add_letter(int x, int y, char letter, int help, std::function<void()> edit) {
        const Button area = make_button(x, y, letter);
        add_button(area, {letter}, help, std::move(edit));
        return area;
    }

    void add_arrows() {
        const int left = mg.xleft + text_width;
        const int right = mg.xright - text_width;
        const int top = mg.ytop + text_height / 2 + 2;
        const int foot = mg.ybottom - text_height / 2 - 2;
        const auto height = static_cast<float>(mg.height());
        // More samples to a point make the chart run slower.
        add_letter(right - 2 * text_width, foot, GLYPH_LEFT, HELP_MG_SLOWER,
                   [] { set_avgnum(mg.avgnum * 2); });
        // Kept, because `draw_buttons` fits the averaging number in to the left of this arrow.
        faster_button_ = add_letter(right - 4 * text_width, foot, GLYPH_RIGHT, HELP_MG_FASTER,
                                    [] { set_avgnum(mg.avgnum / 2); });
        add_letter(left, top, GLYPH_UP, HELP_MG_EXPAND, [this] { magnify(1.3); });
        // Not the inverse of the step up: expanding once and compressing once leaves 1.3 / 1.4,
        // about 93 per cent, of the gain.
        add_letter(left, foot, GLYPH_DOWN, HELP_MG_COMPRESS, [this] { magnify(1 / 1.4); });
        // `yzero` counts upward, so subtracting lowers the curve. In a window 300 pixels high a
        // click moves it 27 down or 30 up.
        add_letter(right, foot, GLYPH_DOWN, HELP_MG_LOWER, [=] { mg.yzero -= 0.09F * height; });
        add_letter(right, top, GLYPH_UP, HELP_MG_RAISE, [=] { mg.yzero += 0.1F * height; });
        // Both flags together show '-', but a click does not set both: the value returns to 0 once
        // it has reached MG_HIDE_PEAK.
        add_letter(right - 2 * text_width, top, "2PM-"[mg.tracks], HELP_MG_TRACKS,
                   [] { mg.tracks = mg.tracks < MG_HIDE_PEAK ? mg.tracks + 1 : 0; });
    }

    void add_fields() {
        // Indexed by `scale_type`, so the order must follow the MG_SCALE_ values.
        constexpr const char* SCALE_NAMES[] = {"S", "dB", "dBm", "S/N"};
        const std::string name = SCALE_NAMES[mg.scale_type];
        const int left = mg.xleft + 2 * text_width;
        // The name and 2.5 characters more: 5.5 characters for "dBm".
        const int name_width = (2 * static_cast<int>(name.size()) + 5) * text_width / 2;
        scale_button_ = {left, left + name_width, mg.ybottom - text_height - 3, mg.ybottom - 2};
        add_button(scale_button_, name, HELP_MG_SCALE_TYPE, [] { mg.scale_type = (mg.scale_type + 1) % 4; });

        if (mg.scale_type != MG_SCALE_DB)
            add_calibration_field(left, calibration(), HELP_MG_CALIBRATION);
        // The first field is 6.5 characters wide, so this one starts half a character after it.
        if (mg.scale_type == MG_SCALE_SN)
            add_calibration_field(left + 7 * text_width, mg.cal_sn_sigshift, HELP_MG_SIGSHIFT);
    }

    void add_calibration_field(int x, float& value, int help) {
        const Button area{x, x + 13 * text_width / 2, mg.ytop + 1, mg.ytop + text_height + 2};
        // A field that would reach the right edge is left out altogether, both the control and its
        // label.
        if (area.x2 >= mg.xright)
            return;
        // `value` is a field of the global `mg`, so the reference still holds when the number is
        // typed later. The layout that follows in `change` brings the number within its limits.
        const auto done = [this, &value](const EntryValue& typed) {
            change([&] { value = typed.as_float(); });
        };
        add_control({.area = area, .help = help, .entry = {NUM_ENTRY_FLOAT, CALIBRATION_CHARACTERS, done}});
        buttons_.push_back({area, fit_text(format("%f", value), CALIBRATION_CHARACTERS)});
    }

    /// Changes the gain around the middle of the scale.
    void magnify(double factor) {
        const double middle = chart_.scale().mid_value();
        // The height of the middle level is fixed first and `yzero` follows from it. With a gain
        // of 40, a `yzero` of -20 and the middle at 2 bels the height is 60; a gain of 52 then
        // needs a `yzero` of 60 - 104 = -44.
        const double middle_height = std::trunc(mg.yzero + mg.ygain * middle);
        mg.ygain = static_cast<float>(std::clamp(mg.ygain * factor, YGAIN_LIMITS.min, YGAIN_LIMITS.max));
        mg.yzero = static_cast<float>(middle_height - mg.ygain * middle);
    }

    void draw_buttons() const {
        // Between the scale type and the arrows that change it, never into them, and whole or not at all:
        // a cut figure would read as another number. The blanks wipe out a longer figure of before.
        const int x = scale_button_.x2 + text_width;
        const auto room = static_cast<std::size_t>(std::max(faster_button_.x1 - 1 - x, 0) / text_width);
        std::string avgnum = format("%d", mg.avgnum);
        if (avgnum.size() > room)
            avgnum.clear();
        avgnum.resize(room, ' ');
        text_at_pixel(x, scale_button_.y1 + 2, avgnum);
        for (const auto& [area, label] : buttons_)
            show_button(area, label);
        // The repaint may have covered a number that is being typed, so it is shown again.
        show_num_entry();
    }

    static void draw_cursor(int x, Colour colour) { nvr_line(x, mg.ytop + 1, x, mg.ybottom - 1, colour); }

    // The press sets and draws the first cursor; the second is known only at the release, which
    // then asks the screen thread for the readouts. Other buttons, and presses outside the chart's
    // columns, do nothing here.
    MouseAction press_inside(MousePress press) override {
        if (press.button != MouseButton::LEFT || !chart_.has_column(press.x))
            return {};
        cursor1_x_ = press.x;
        draw_cursor(press.x, LIGHT_RED);
        return {.at_release = [this] {
            cursor2_x_ = action_pointer().x;
            request_redraw(redraw_mg_readouts);
            wake_screen();
        }};
    }

    // The callback uses members declared further down. That is allowed because the chart's
    // constructor only stores it.
    MeterChart chart_{[this] { draw_buttons(); }};
    std::vector<LabelledButton> buttons_;
    Button scale_button_;
    Button faster_button_;
    Shared<int> cursor1_x_;
    Shared<int> cursor2_x_;
    bool dragged_ = false;
};

MeterWindow meter_window;

} // namespace

Fields<MeterRecord> mg_file_fields() {
    return mg_fields;
}

// Compares the setting in `cg` with the window's state, so a repeated call changes nothing. The
// pause keeps the screen thread from drawing a window that is half open or half closed.
void mg_show_hide() {
    const ScreenPause pause;
    if (cg.meter_graph_on == 1 && !meter_window.shown())
        meter_window.init_mg();
    else if (cg.meter_graph_on != 1 && meter_window.shown())
        meter_window.close();
}

// The check covers a redraw that comes due while the window is closed; the two functions below do
// the same.
void make_mg_scale() {
    if (meter_window.shown())
        meter_window.redraw();
}

void mg_trace_step() {
    if (meter_window.shown())
        meter_window.draw_new_points();
}

void mg_readouts() {
    if (meter_window.shown())
        meter_window.draw_readouts();
}

} // namespace nivora
