/*
 * Lets the operator fit a polynomial to one curve of SymmetricParts, judge it on a plot and put it
 * in place of the measurement near the centre. cdisc_fit_screen makes a FitScreen for a single
 * call; run finds a first fit, then redraws and serves one key at a time, with fit_, border_ and
 * y_gain_ as the state between keys. The curves are the caller's own, reached by reference, and
 * are changed only on the way to NEXT_STAGE; the other outcomes leave them as they were.
 */
#include "app/calibration/centre_fit_screen.h"

#include "app/calibration/plot.h"
#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "dsp/fits.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int HELP_CENTER_FIT = 300;

// The border from which the fit replaces the measurement, as a fraction of the band.
constexpr double FIRST_BORDER = 0.4;
constexpr double LOWEST_BORDER = 0.3;
constexpr double HIGHEST_BORDER = 0.4975;
// As the steps are unequal, one L and one R together move the border by 0.0005, which reaches
// places between the steps.
constexpr double BORDER_STEP_LEFT = 0.003;
constexpr double BORDER_STEP_RIGHT = 0.0025;

// The screen spans the fractions 0.25 to 0.5 of the band, so 4 * band_fraction - 1 runs from 0 to
// 1: a border of 0.4 stands at 0.6 of the width.
void draw_upright(double band_fraction, Colour colour) {
    const PlotBand band = PlotBand::standard();
    const int x = clamp_to_int(screen_width * (4 * band_fraction - 1), 0, screen_last_xpixel);
    nvr_line(x, screen_row(band.calib_plot_centre + band.channel_step), x,
             screen_row(band.calib_plot_centre - band.channel_step), colour);
}

int ask_terms() {
    constexpr int ROW = 12;
    constexpr int FEWEST = 10;
    const std::string question = format("Enter number of terms (10 to %d)  =>", LSQ_MAX_TERMS);
    text_at_cell(10, ROW, question);
    return enter_int(11 + static_cast<int>(question.size()), ROW, 3, FEWEST, LSQ_MAX_TERMS);
}

class FitScreen {
public:
    FitScreen(SymmetricParts& parts, const FitStage& stage, const FitRange& range)
        : curves_(parts.*stage.curves), weight_(parts.calib_fit_weight), stage_(stage), range_(range) {}

    FitOutcome run();

private:
    bool refit(int terms);
    void show() const;
    void show_texts() const;
    void use_fit();
    FitOutcome finish();

    PerChannel<float>& curves_;
    std::span<const float> weight_;
    const FitStage& stage_;
    const FitRange& range_;
    PolynomialFit fit_;
    double border_ = FIRST_BORDER;
    PlotZoom y_gain_;
};

FitOutcome FitScreen::run() {
    // A stage that begins with 5 terms tries 5, 4, 3, 2 and 1. If none can be fitted the operator
    // is sent back to choose another range, so show is not reached without a fit.
    for (int terms = stage_.terms; !refit(terms);)
        if (--terms == 0)
            return FitOutcome::BACK_TO_LIMITS;

    for (;;) {
        show();
        const int key = await_cmd_key();
        if (kill_all_flag || key == 'X')
            return FitOutcome::LEAVE;
        switch (key) {
        case 'A': use_fit(); return finish();
        // The raw curve goes through finish as well, which may still have a constant to take out.
        case '0': return finish();
        case 'B': return FitOutcome::BACK_TO_LIMITS;
        case 'C': refit(ask_terms()); break;
        case 'L': border_ = std::max(border_ - BORDER_STEP_LEFT, LOWEST_BORDER); break;
        case 'R': border_ = std::min(border_ + BORDER_STEP_RIGHT, HIGHEST_BORDER); break;
        case KEY_F1:
        case '!': help_message(HELP_CENTER_FIT); break;
        default:
            if (key >= '1' && key <= '9')
                refit(key - '0');
            y_gain_.serve(key, '+', '-');
        }
    }
}

/// The old fit stays when the points cannot carry that many terms.
bool FitScreen::refit(int terms) {
    // Only the points between the two limits are fitted, but the values of the fit go on beyond
    // the upper one, where use_fit needs them.
    auto fit = cdisc_poly_fit(curves_, weight_, range_.cdisc_fit_start, range_.cdisc_centre_limit,
                              stage_.form, terms);
    if (fit)
        fit_ = std::move(*fit);
    return fit.has_value();
}

void FitScreen::use_fit() {
    // With 1000 points in the band, a border of 0.4 keeps the measurement below point 400 and
    // takes the fit from there on.
    const int first = saturate(border_ * range_.size);
    for (std::size_t channel = 0; channel < curves_.size(); ++channel)
        std::copy(fit_.values[channel].begin() + first, fit_.values[channel].end(),
                  curves_[channel].begin() + first);
}

/// A constant in an odd curve is a step at the centre: the very discontinuity that is to go.
FitOutcome FitScreen::finish() {
    // Done whether the fit was put in or not. With a constant of 0.2 the two sides meet the centre
    // at 0.2 and -0.2, a step of 0.4; subtracting it from the whole curve brings both to 0.
    if (stage_.form.constant && !stage_.form.even)
        for (std::size_t channel = 0; channel < curves_.size(); ++channel)
            for (float& value : curves_[channel])
                value -= fit_.coefficients[channel].front();
    return FitOutcome::NEXT_STAGE;
}

void FitScreen::show() const {
    const PlotBand band = PlotBand::standard();
    begin_calibration_screen(CALIB_STEP_CENTER_INTERPOLATE);
    draw_upright(border_, BLUE);
    range_.cdisc_limit_line();
    for (const int channel : {0, 1})
        nvr_hline(0, band.row(channel, 0), screen_last_xpixel, BLUE);

    for (int channel = 0; channel < std::ssize(curves_); ++channel) {
        for (int x = 0; x < screen_width; ++x) {
            // Multiplied before it is divided, to keep the resolution in whole numbers: with 1024
            // points and a width of 1000, x = 500 gives 256 + 128 = 384.
            const int point = range_.size / 4 + x * (range_.size / 4) / screen_width;
            const float raw = curves_[channel][point];
            const double unit = y_gain_ * AMPLITUDE_HEIGHT;
            // Taking off the offset draws a curve that runs near it about the channel's zero line,
            // on the same scale as the difference below.
            nvr_set_pixel(x, band.row(channel, unit * (raw - stage_.form.offset)), YELLOW);
            nvr_set_pixel(x, band.row(channel, unit * (fit_.values[channel][point] - raw)), LIGHT_RED);
        }
    }
    show_texts();
}

void FitScreen::show_texts() const {
    write_lines(0, 1, {"Curve fitting to response of direct conversion receiver.", stage_.title});
    for (int channel = 0; channel < std::ssize(curves_); ++channel) {
        text_at_cell(0, 3 + channel, format("Ch%d", channel));
        for (int term = 0; term < fit_.terms(); ++term) {
            const float value = fit_.coefficients[channel][term];
            // Each term has 11 columns. Four decimals are shown below 1000 and none from there on,
            // so 1234.6 appears as 1235.
            text_at_cell(4 + 11 * term, 3 + channel, format("%.*f", std::abs(value) < 1000 ? 4 : 0, value));
        }
    }
    text_at_cell(0, 5, format("Y-gain = %f     No of terms = %d    ", double{y_gain_}, fit_.terms()));
    write_lines(2, 6,
                {" +- => Change Y-scale", "  0 => Use raw data without curve fit",
                 "1-9 => Fit with new number of terms", "  C => Enter a larger number than 9 and fit"});
    text_at_cell(50, 6, "  A => Use curve fitted with current no of terms");
    write_lines(50, 8, {"  B => Back, change freq limits", "L,R => Border left, right"});
    text_at_cell(0, 10, "Raw data.", YELLOW);
    text_at_cell(16, 10, "Difference raw to fitted.", LIGHT_RED);
}

} // namespace

void FitRange::cdisc_limit_line() const {
    // The cast comes before the division, since two ints would give 0 here.
    draw_upright(static_cast<double>(cdisc_centre_limit) / size, GREEN);
}

FitOutcome cdisc_fit_screen(SymmetricParts& parts, const FitStage& stage, const FitRange& range) {
    return FitScreen(parts, stage, range).run();
}

} // namespace nivora
