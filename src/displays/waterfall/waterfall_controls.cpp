/*
 * Places the buttons and number fields of the main waterfall window and carries out what they ask
 * for. The level buttons and number fields change `wg` directly, then save or request a redraw as
 * needed. The zoom buttons change `axis_.zoom`, while the range fields collect their two ends in
 * `range_low_mhz_` and `range_high_mhz_` until `range_state_` becomes `TO_APPLY`. Fields that a
 * window does not get remain empty buttons, which the drawing code has to allow for.
 */
#include "displays/waterfall/waterfall_window.h"

#include "core/base/format.h"
#include "core/params/fg.h"
#include "core/params/genparm.h"
#include "core/screen/redraw.h"
#include "core/screen/text.h"
#include "core/threads/locks.h"
#include "core/threads/slots.h"
#include "displays/common/text_button.h"
#include "displays/waterfall/auto_level.h"
#include "displays/waterfall/wg_record.h"
#include "narrowband/spurs/spurs.h"
#include "wideband/rings/fft1.h"
#include "wideband/spectrum_average.h"
#include "wideband/waterfall_axis.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int HELP_WG_EXPAND_DB = 3;
constexpr int HELP_WG_COMPRESS_DB = 4;
constexpr int HELP_WG_RAISE_SPECTRUM = 5;
constexpr int HELP_WG_LOWER_SPECTRUM = 6;
constexpr int HELP_WG_WIDEN_DOWNWARD = 7;
constexpr int HELP_WG_NARROW_FROM_BELOW = 8;
constexpr int HELP_WG_NARROW_FROM_ABOVE = 9;
constexpr int HELP_WG_WIDEN_UPWARD = 10;
constexpr int HELP_WG_AVG1NUM = 11;
constexpr int HELP_WG_AVG1NUM_FFT2 = 12;
constexpr int HELP_WG_SPECTRUM_AVGNUM = 58;
constexpr int HELP_WG_SPECTRUM_AVGNUM_FFT2 = 59;
constexpr int HELP_WG_LINE_AVGNUM = 60;
constexpr int HELP_WG_LINE_AVGNUM_FFT2 = 61;
constexpr int HELP_WG_DB_ZERO = 64;
constexpr int HELP_WG_DB_ZERO_FFT2 = 65;
constexpr int HELP_WG_DB_GAIN = 66;
constexpr int HELP_WG_DB_GAIN_FFT2 = 67;
constexpr int HELP_WG_SPUR_CAPTURE = 316;
constexpr int HELP_WG_RANGE = 323;
constexpr int HELP_WG_RANGE_LOW = 324;
constexpr int HELP_WG_RANGE_HIGH = 325;

constexpr int MIN_RANGE_BINS = 4;

// Powers of `yrange`. The two differ so that going back and forth reaches settings between the steps.
constexpr double STEP_UP = -0.2;
constexpr double STEP_DOWN = 0.18;

int by_fft2(int help_without, int help_with) {
    return second_fft_enabled() ? help_with : help_without;
}

// Each step multiplies by a power of the present range. With `yrange` 1000, STEP_UP gives a factor
// of about 0.25 and STEP_DOWN about 3.5. Both new values are worked out before either is stored,
// and a pair that fails `valid_db_scale` leaves the scale as it was.
void step_db_scale(double zero_step, double range_step) {
    if (zero_step != 0)
        wg_spectrum_follows = false; // the operator's own foot
    const auto yzero = static_cast<float>(wg.yzero * std::pow(wg.yrange, zero_step));
    const auto yrange = static_cast<float>(wg.yrange * std::pow(wg.yrange, range_step));
    if (valid_db_scale(yzero, yrange)) {
        wg.yzero = yzero;
        wg.yrange = yrange;
    }
}

// Common path of the three averaging numbers; anything below 1 becomes 1.
void set_averaging(Shared<int>& number, int value) {
    {
        // The number, the limits and the scale factors change under both locks, so a thread
        // holding either one does not meet a mixture of old and new. Code that needs both must
        // take them in this order, or two threads could wait for each other. The inner block
        // releases them before the settings are saved.
        const ScopedLock spectrum_lock(LOCK_WG_SPECTRUM);
        const auto store_lock = wg_waterfall_memory.lock();
        number = std::max(value, 1);
        wg_average_limits();
        wg_scale_factors();
        wg_average_restart = true;
    }
    save_wg();
    request_redraw(redraw_wg_buttons);
}

void save_and_repaint() {
    save_wg();
    request_redraw(redraw_wg_waterfall);
    wake_screen();
}

void wg_set_spek_avgnum(const EntryValue& typed) {
    set_averaging(wg.spek_avgnum, typed.as_int());
}

void wg_set_waterfall_avgnum(const EntryValue& typed) {
    set_averaging(wg.waterfall_avgnum, typed.as_int());
}

void wg_set_db_zero(const EntryValue& typed) {
    wg.wat_db_zero = typed.as_float();
    take_typed_wg_zero();
    save_and_repaint();
}

/// A typed contrast holds the zero where it is.
void wg_set_db_gain(const EntryValue& typed) {
    constexpr float LEAST_GAIN = 0.01F;
    wg.wat_db_gain = std::max(typed.as_float(), LEAST_GAIN);
    wg_waterfall_follows = false;
    save_and_repaint();
}

/// The spectrum's foot follows the noise again.
void follow_spectrum_noise() {
    wg_spectrum_follows = true;
    save_wg();
}

// With the low edge at 7,000,000 Hz and 50 Hz per bin, bin 2000 gives 7.1 MHz. The bin width is
// widened to double first, because a float product keeps only about seven digits.
double bin_to_mhz(int bin) {
    return 1e-6 * (spectrum_low_edge_hz + bin * double{fft1_hz_per_bin});
}

// Leaves one character of margin but grants at least one: 120 pixels at 8 per character give 14.
int characters_in(const Button& button) {
    return std::max((button.x2 - button.x1) / text_width - 1, 1);
}

} // namespace

void WaterfallWindow::add_level_buttons() {
    const int left = wg.xleft + text_width;
    const int right = wg.xright - text_width;
    const int half_button = text_height / 2 + 2;
    const int foot = wg.ybottom - half_button;
    // Halfway down the spectrum part, which reaches from `yborder` to `ybottom`.
    const int middle = (wg.ybottom + wg.yborder) / 2;
    add_letter_button(left, foot, GLYPH_UP, HELP_WG_EXPAND_DB, [] { step_db_scale(0, STEP_UP); });
    add_letter_button(left + 2 * text_width, foot, GLYPH_DOWN, HELP_WG_COMPRESS_DB,
                      [] { step_db_scale(0, STEP_DOWN); });
    // A left click on either foot button ends the following of the noise, through the non-zero
    // `zero_step`; a right click brings it back.
    add_control({.area = make_button(right, middle - half_button, GLYPH_UP),
                 .help = HELP_WG_RAISE_SPECTRUM,
                 .action = [] { step_db_scale(STEP_UP, 0); },
                 .right_action = follow_spectrum_noise});
    add_control({.area = make_button(right, middle + half_button, GLYPH_DOWN),
                 .help = HELP_WG_LOWER_SPECTRUM,
                 .action = [] { step_db_scale(STEP_DOWN, 0); },
                 .right_action = follow_spectrum_noise});
    // A click steps through 1 to 9 and starts over, since 9 % 9 + 1 = 1. Staying below 10 also
    // keeps the label a single digit; it is read when the button is made.
    add_letter_button(right, foot, static_cast<char>('0' + wg.avg1num),
                      by_fft2(HELP_WG_AVG1NUM, HELP_WG_AVG1NUM_FFT2),
                      [] { set_averaging(wg.avg1num, wg.avg1num % 9 + 1); });
}

void WaterfallWindow::add_zoom_buttons() {
    // Both read `axis_` at the time of the click. The actions below hold copies of them, because
    // these locals are gone by then.
    const auto wider = [this] { return wg_zoom_out(axis_.zoom, axis_.pixels, second_fft_enabled()); };
    const auto narrower = [this] { return wg_zoom_in(axis_.zoom, axis_.pixels); };
    const int y = wg.ytop + text_height / 2 + 3;
    add_letter_button(wg.xleft + text_width, y, GLYPH_RIGHT, HELP_WG_WIDEN_DOWNWARD,
                      [=, this] { zoom_keeping_upper_end(wider()); });
    // The left pair moves the lower end of the view and holds the upper one; the right pair takes
    // the zoom just as it is returned.
    const Button left = add_letter_button(wg.xleft + 3 * text_width, y, GLYPH_LEFT, HELP_WG_NARROW_FROM_BELOW,
                                          [=, this] { zoom_keeping_upper_end(narrower()); });
    const Button right = add_letter_button(wg.xright - 3 * text_width, y, GLYPH_RIGHT,
                                           HELP_WG_NARROW_FROM_ABOVE, [=, this] { axis_.zoom = narrower(); });
    add_letter_button(wg.xright - text_width, y, GLYPH_LEFT, HELP_WG_WIDEN_UPWARD,
                      [=, this] { axis_.zoom = wider(); });

    scale_x1_ = left.x2;
    scale_x2_ = right.x1;
    const auto offer_range_fields = [this] {
        wg_range_from_view();
        range_state_ = RangeState::EDITING;
    };
    // The gap between the inner buttons is a control too: a left click fills the range ends from
    // the view and opens them for editing, a right click recentres.
    add_control({.area = {left.x2 + 2, right.x1 - 2, right.y1, right.y2},
                 .help = HELP_WG_RANGE,
                 .action = offer_range_fields,
                 .right_action = [this] { recentre_on_pointer(); }});
}

void WaterfallWindow::add_range_fields() {
    constexpr int FIELD_CHARACTERS = 15;
    constexpr int LEAST_GAP = 16; // pixels, so that "Apply" can be hit in any window
    // In a window 200 pixels wide each field gets (200 - 16) / 2 - 2 = 90 pixels, where 15
    // characters of 8 pixels would take 120.
    const int width = std::min(FIELD_CHARACTERS * text_width, (wg.width() - LEAST_GAP) / 2 - 2);
    const int y1 = wg.ytop + 2;
    const int y2 = wg.ytop + text_height + 4;
    const Button low{wg.xleft + 2, wg.xleft + 2 + width, y1, y2};
    const Button high{wg.xright - 2 - width, wg.xright - 2, y1, y2};

    const auto set_low = [this](const EntryValue& typed) {
        set_range_end(range_low_mhz_, typed.as_double(), 0);
    };
    const auto set_high = [this](const EntryValue& typed) {
        set_range_end(range_high_mhz_, typed.as_double(), MIN_RANGE_BINS);
    };
    // Apply has only the state to change, since the typed ends were stored as each entry was
    // completed.
    fields_.apply = add_control({.area = {low.x2 + 2, high.x1 - 2, y1, y2},
                                 .help = HELP_WG_RANGE,
                                 .action = [this] { range_state_ = RangeState::TO_APPLY; },
                                 .right_action = [this] { recentre_on_pointer(); }});
    fields_.range_low = add_control(
        {.area = low, .help = HELP_WG_RANGE_LOW, .entry = {NUM_ENTRY_DOUBLE, characters_in(low), set_low}});
    fields_.range_high = add_control({.area = high,
                                      .help = HELP_WG_RANGE_HIGH,
                                      .entry = {NUM_ENTRY_DOUBLE, characters_in(high), set_high}});
}

void WaterfallWindow::add_spur_button() {
    constexpr int AUTOMATIC_CAPTURE = 2;
    // Under other settings `fields_.spur` gets no button, and `show_wg_buttons` tests for that.
    if (genparm[GP_ENABLE_AFC_SPUR_DECODE] != AUTOMATIC_CAPTURE)
        return;
    const auto toggle = [this] {
        wg.spur_inhibit = wg.spur_inhibit ^ 1;
        // Only switching the capture off clears the spurs; switching it on again leaves the
        // counter alone.
        if (wg.spur_inhibit != 0)
            ++spur_clear_counter;
        save_and_repaint();
        keep_picture_ = true;
    };
    fields_.spur = add_letter_button(wg.xright - text_width, wg.ytop + 3 * text_height + 3, 'c',
                                     HELP_WG_SPUR_CAPTURE, toggle);
}

void WaterfallWindow::add_number_fields() {
    const int left = wg.xleft + 2;
    const int right = wg.xright - 2;
    // Half a character wider than the digits: four digits of 8 pixels get 36.
    const int four_digits = 9 * text_width / 2;
    const int five_digits = 11 * text_width / 2;
    const int below = wg.yborder + 2;
    const int above = wg.yborder - 2;
    fields_.spek_avgnum = add_control({.area = {left, left + five_digits, below, below + text_height},
                                       .help = by_fft2(HELP_WG_SPECTRUM_AVGNUM, HELP_WG_SPECTRUM_AVGNUM_FFT2),
                                       .entry = {NUM_ENTRY_INT, 5, wg_set_spek_avgnum}});

    // A low waterfall has no room for the fields that lie on it.
    const auto add_if_clear_of_scale = [this](const Control& control) {
        // The top of a field must lie more than one and a half text heights below the top of the
        // window, so beyond 24 pixels for a height of 16. The gain field sits highest and is the
        // first to go as the waterfall shrinks.
        return 2 * (control.area.y1 - wg.ytop) > 3 * text_height ? add_control(control) : Button{};
    };
    fields_.waterfall_avgnum =
        add_if_clear_of_scale({.area = {left, left + four_digits, above - text_height, above},
                               .help = by_fft2(HELP_WG_LINE_AVGNUM, HELP_WG_LINE_AVGNUM_FFT2),
                               .entry = {NUM_ENTRY_INT, 4, wg_set_waterfall_avgnum}});
    fields_.db_zero = add_if_clear_of_scale({.area = {right - five_digits, right, above - text_height, above},
                                             .help = by_fft2(HELP_WG_DB_ZERO, HELP_WG_DB_ZERO_FFT2),
                                             .entry = {NUM_ENTRY_FLOAT, 5, wg_set_db_zero},
                                             .right_action = [this] { set_automatic_level(); }});
    const int higher = above - text_height - 2;
    fields_.db_gain =
        add_if_clear_of_scale({.area = {right - four_digits, right, higher - text_height, higher},
                               .help = by_fft2(HELP_WG_DB_GAIN, HELP_WG_DB_GAIN_FFT2),
                               .entry = {NUM_ENTRY_FLOAT, 4, wg_set_db_gain}});
}

void WaterfallWindow::show_wg_buttons(bool all) const {
    // This field alone lies below `yborder`, on the spectrum; the others are on the waterfall or
    // its top edge.
    if (all)
        show_button(fields_.spek_avgnum, format("%5d", wg.spek_avgnum.load()));
    // The two range fields and Apply are added together, so one test serves for all three.
    if (fields_.apply.exists()) {
        show_button(fields_.range_low,
                    fit_text(format("%f", range_low_mhz_), characters_in(fields_.range_low)));
        show_button(fields_.range_high,
                    fit_text(format("%f", range_high_mhz_), characters_in(fields_.range_high)));
        const int room = characters_in(fields_.apply);
        const TextColour colour(YELLOW);
        // Centres the five letters roughly: room for 20 gives 21 / 2 - 3 = 7 spaces in front.
        // Little room gives none, and `fit_text` fits the word to what there is.
        show_button(fields_.apply,
                    fit_text(std::string(std::max((room + 1) / 2 - 3, 0), ' ') + "Apply", room));
    }
    if (fields_.spur.exists()) {
        const Colour colour = wg.spur_inhibit != 0 ? CYAN : YELLOW;
        const TextColour text_colour(colour);
        show_button(fields_.spur, "c", colour);
    }
    show_text_button(fields_.waterfall_avgnum, format("%4d", wg.waterfall_avgnum.load()));
    show_text_button(fields_.db_zero, fit_text(format("%f", wg.wat_db_zero.load()), 5));
    show_text_button(fields_.db_gain, fit_text(format("%f", wg.wat_db_gain.load()), 4));
    show_num_entry();
}

void WaterfallWindow::zoom_keeping_upper_end(const Zoom& zoom) {
    // Read before the assignment, which overwrites both terms. A view of 500 points from 1000 ends
    // at 1500; narrowed to 250 points, it starts at 1250.
    const int upper_end = axis_.zoom.first_xpoint + axis_.zoom.xpoints;
    axis_.zoom = zoom;
    axis_.zoom.first_xpoint = upper_end - zoom.xpoints;
}

void WaterfallWindow::wg_range_from_view() {
    range_low_mhz_ = bin_to_mhz(wg.first_xpoint);
    range_high_mhz_ = bin_to_mhz(wg.first_xpoint + wg.xpoints);
}

void WaterfallWindow::set_range_end(double& end_mhz, double typed_mhz, int lowest_bin) {
    const ScreenPause pause;
    // `lowest_bin` shifts the whole permitted span: with 4096 bins the low end may lie at bins 0
    // to 4092 and the high end at 4 to 4096.
    end_mhz =
        std::clamp(typed_mhz, bin_to_mhz(lowest_bin), bin_to_mhz(lowest_bin + fft1_size - MIN_RANGE_BINS));
    request_redraw(redraw_wg_buttons);
}

void WaterfallWindow::recentre_on_pointer() {
    const ScreenPause pause;
    // Starts from the view on the screen, so ends typed but not yet applied are dropped.
    wg_range_from_view();
    const double wanted = 1e-6 * (action_pointer().x - (wg_first_x + wg_last_x) / 2) * wg_hz_per_pixel;
    // Both ends move by the same shift, which keeps the width. If 7.000 to 7.100 MHz is shown and
    // the spectrum ends at 7.120, a wish for 0.040 is cut to 0.020. `std::clamp` would require
    // ordered limits, which rounding can upset when the view spans the whole spectrum.
    const double shift =
        std::min(std::max(wanted, bin_to_mhz(0) - range_low_mhz_), bin_to_mhz(fft1_size) - range_high_mhz_);
    range_low_mhz_ += shift;
    range_high_mhz_ += shift;
    // The ends and the state have to be in place before `make()` is called.
    range_state_ = RangeState::TO_APPLY;
    make();
    request_redraw(redraw_wg_waterfall);
}

void WaterfallWindow::set_automatic_level() {
    const ScreenPause pause;
    // The change is relative to the zero in use, hence the addition. The pause keeps the shown
    // levels and the scale matched while it is worked out.
    wg.wat_db_zero += auto_level_change(picture_.shown_levels(), wg_waterfall_scale());
    wg_waterfall_follows = false; // set by the operator, from the picture
    save_and_repaint();
}

} // namespace nivora
