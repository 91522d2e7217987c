/*
 * Draws the polarization as an ellipse in a circle and lets the mouse choose its angle, its
 * ellipticity, the mode and the averaging. The actions and the drawing meet in `pol`: a press
 * writes there, show_change() makes the window again, and draw_polarization() turns the
 * coefficients back into a picture. `pg` keeps the settings for the file, and init_pg() copies
 * them to `pol` before the window opens. Angles in the picture are against the horizontal, those
 * of the coefficients against the channel-1 antenna, so pol.angle is added one way and subtracted
 * the other.
 */
#include "displays/polarization/polarization_window.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/graph_window.h"
#include "core/screen/redraw.h"
#include "core/screen/text.h"
#include "displays/common/angles.h"
#include "displays/hires/hires_graph.h"
#include "displays/polarization/pg_record.h"

#include <algorithm>

namespace nivora {
namespace {

using std::numbers::pi;

constexpr int HELP_PG_MODE = 54;
constexpr int HELP_PG_CIRCLE = 55;
constexpr int HELP_PG_ELLIPTICITY = 56;
constexpr int HELP_PG_AVERAGING = 57;
constexpr int HELP_PG_EDGE = 101;

constexpr Colour CIRCLE_GROUND = 38;
constexpr Colour BAR_GROUND = 43;
constexpr int PIXELS_PER_AVERAGE = 4;

/// A plane of polarization has no direction: `angle` brought into 0..pi.
double half_turn(double angle) {
    // Takes off whole half turns: -30 degrees becomes 150, and 180 becomes 0.
    return angle - pi * std::floor(angle / pi);
}

void fill_area(const Button& area, Colour colour) {
    nvr_fill_box(area.x1, area.y1, area.x2 - area.x1, area.y2 - area.y1, colour);
}

void draw_bar(const Button& bar, int mark_x) {
    fill_area(bar, BAR_GROUND);
    const int x = std::clamp(mark_x, bar.x1, bar.x2 - 1);
    nvr_line(x, bar.y1, x, bar.y2 - 1, WHITE);
}

class PolarizationWindow : public GraphWindow {
public:
    PolarizationWindow()
        : GraphWindow(pol, {.type = WINTYPE_PG, .fixed_size = true, .edge_help = HELP_PG_EDGE}) {}

    void show_change() {
        make();
        if (second_fft_enabled())
            make_hg_average();
    }

    void draw_polarization() {
        const PolWeights weights = weights_of(pol).normalised();
        const double tilt = half_turn(weights.angle() - radians(pol.angle));
        const double ellipticity = weights.ellipticity();
        // Kept for pick_angle(), so a new angle starts from the ellipticity now in use, however
        // the coefficients came about.
        ellipticity_ = ellipticity;
        rx_pol_angle = static_cast<float>(degrees(tilt));

        fill_area(circle_, CIRCLE_GROUND);
        // Equal channels a quarter turn apart give 1, a circle; equal channels 30 degrees apart
        // give 0.25; one channel alone or no phase gives 0, a line.
        draw_ellipse(tilt, std::pow(std::sin(2 * weights.angle()) * std::sin(ellipticity), 2));
        text_at_pixel(xcenter_ - text_width / 4, ycenter_ - text_height / 3,
                      weights.c1 * ellipticity > 0 ? "R" : "L");
        text_at_pixel(ellipticity_bar_.x1 + text_width / 2, ellipticity_bar_.y2 + 1,
                      format("%3d", saturate(rx_pol_angle + 0.001F)));
        // A quarter turn puts the mark at 0.88 of the way from the middle to the end of the bar.
        constexpr double BAR_SHARE_PER_RADIAN = 0.88 / pi;
        draw_bar(ellipticity_bar_, xcenter_ + saturate(2 * radius_ * ellipticity * BAR_SHARE_PER_RADIAN));
    }

private:
    WindowSize min_size() const override { return {7 * text_width, 7 * text_height / 2 + 7 * text_width}; }

    void lay_out() override {
        radius_ = std::min(pol.width() - 2, pol.height() - 3 * text_height) / 2;
        xcenter_ = (pol.xleft + pol.xright) / 2;
        ycenter_ = pol.ytop + radius_ + 2;
        const int left = xcenter_ - radius_;
        const int right = xcenter_ + radius_;
        const int bar_top = ycenter_ + radius_ + text_height / 2;
        const int bar_bottom = bar_top + text_height / 2;
        const int margin = text_width / 2 + 1;

        circle_ = add_control({.area = {left, right, pol.ytop + 2, ycenter_ + radius_},
                               .help = HELP_PG_CIRCLE,
                               .action = [this] { pick_angle(); }});
        ellipticity_bar_ = add_control({.area = {left, right, bar_top, bar_bottom},
                                        .help = HELP_PG_ELLIPTICITY,
                                        .action = [this] { pick_ellipticity(); }});
        const Button mode_box =
            add_control({.area = {pol.xleft + margin, pol.xleft + 2 * margin + 5 * text_width,
                                  pol.ybottom - text_height - 4, pol.ybottom - 2},
                         .help = HELP_PG_MODE,
                         .action = [] { pol.adapt = pol.adapt ^ 1; }});
        const Button averaging_bar =
            add_control({.area = {xcenter_ + 1, right, bar_bottom + 1, bar_bottom + text_height - 2},
                         .help = HELP_PG_AVERAGING,
                         .action = [this] {
                             // Four pixels count as one average, and at least 1 is taken: 42
                             // pixels from the middle give 10, and 3 give 1.
                             pol.avg = std::max((action_pointer().x - xcenter_) / PIXELS_PER_AVERAGE, 1);
                         }});

        show_button(mode_box, pol.adapt == POL_ADAPTIVE ? "Adapt" : "Fixed");
        if (pol.adapt == POL_ADAPTIVE) {
            // The limit is written back to pol.avg, so it bounds the averaging itself and not the
            // mark alone.
            pol.avg = std::min<int>(pol.avg, radius_ - 2);
            draw_bar(averaging_bar, averaging_bar.x1 + PIXELS_PER_AVERAGE * pol.avg);
        }
    }

    /// Only the place is remembered: every run starts from the settings of the set-up screen.
    void save() override {
        // The assignment through the base class copies the edges alone; the other fields of `pg`
        // stay as they are.
        static_cast<WindowRect&>(pg) = pol;
        save_pg();
    }

    void request_redraws() override { request_redraw(redraw_pg); }
    void after_action() override { show_change(); }

    void pick_angle() {
        const auto [x, y] = action_pointer();
        const int right = x - xcenter_;
        const int up = ycenter_ - y;
        // A press on the centre has no direction and gives angle 0, channel 1 alone. Otherwise the
        // antenna's angle is added: a press at 45 degrees with pol.angle 45 gives 90, all in
        // channel 2.
        const double angle =
            right == 0 && up == 0 ? 0 : half_turn(std::atan2(up, right) + radians(pol.angle));
        set_weights(pol, PolWeights::from_angles(angle, ellipticity_));
    }

    void pick_ellipticity() {
        // The ends of the bar reach beyond circular polarization, so that it is easy to hit.
        constexpr double RADIANS_ACROSS = 1.2 * pi;
        constexpr double NEARLY_CIRCULAR = 0.499 * pi;
        // Stops short of a quarter turn. Beyond it the cosine would make c2 negative, normalised()
        // would turn all the signs, and the mark would jump to the other end of the bar.
        ellipticity_ = std::clamp((action_pointer().x - xcenter_) * RADIANS_ACROSS / (2 * radius_),
                                  -NEARLY_CIRCULAR, NEARLY_CIRCULAR);
        set_weights(pol, weights_of(pol).with_ellipticity(ellipticity_));
    }

    /// `roundness` is the ratio of the axes: 0 for a line, 1 for a circle.
    void draw_ellipse(double tilt, double roundness) const {
        const double major = 0.9 * radius_;
        // The count of chords grows with the size and roundness of the ellipse: with radius_ 40 a
        // circle gets 22, and a line gets 2, out and back over the same stretch.
        const int half_segments =
            std::max((saturate(std::trunc(2 * major / pi) * std::sqrt(roundness)) + 1) / 2, 1);
        const auto point = [&](int index) {
            const double along = index * pi / half_segments;
            // The ellipse lies along the x axis until the product turns it by `tilt` and scales it
            // to `major`.
            const auto offset =
                std::complex(std::cos(along), roundness * std::sin(along)) * std::polar(major, tilt);
            return std::pair(saturate(xcenter_ + offset.real()), saturate(ycenter_ - offset.imag()));
        };
        for (int segment = 0; segment < 2 * half_segments; ++segment) {
            const auto [x1, y1] = point(segment);
            const auto [x2, y2] = point(segment + 1);
            nvr_line(x1, y1, x2, y2, GREY);
        }
    }

    int radius_ = 0;
    int xcenter_ = 0;
    int ycenter_ = 0;
    Button circle_;
    Button ellipticity_bar_;
    Shared<double> ellipticity_; ///< as last chosen or drawn; a new angle keeps it
};

PolarizationWindow polarization_window;

} // namespace

void init_pg() {
    if (!read_pg()) {
        // Without a valid file the window stays closed, `pol` is left alone, and the result asks
        // for the set-up.
        mode_result = RESULT_POL_SETUP;
        return;
    }
    pol = pg;
    const std::complex<double> correction = channel_2_correction(pg.ch2_amp, pg.ch2_phase);
    ch2_corr_re = static_cast<float>(correction.real());
    ch2_corr_im = static_cast<float>(correction.imag());
    polarization_window.open();
}

void make_pg() {
    polarization_window.show_change();
}

void draw_pol_angle() {
    if (polarization_window.shown())
        polarization_window.draw_polarization();
}

} // namespace nivora
