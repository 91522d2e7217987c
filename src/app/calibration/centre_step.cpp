/*
 * Replaces the stored filter correction near the centre of the band by polynomials fitted to the
 * points further out. LimitScreen yields the range to fit, fit_across_centre takes the four curves
 * of SymmetricParts through the fit screen in turn and recombines them, and operator_accepts shows
 * the result. The work is done on a local FilterCorrection, which is saved only after S. Going
 * back from a fit leads to the limits again, while leaving at any screen ends the step without a
 * change.
 */
#include "app/calibration/steps.h"

#include "app/calibration/centre_fit_screen.h"
#include "app/calibration/plot.h"
#include "app/calibration/stored_correction.h"
#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"

namespace nivora {
namespace {

constexpr int HELP_CENTER_LIMITS = 308;
constexpr int HELP_CENTER_RESULT = 309;

constexpr int DEFAULT_EXCLUDED_HZ = 500;

// Fitted in this order, each stage on its own curve of the same SymmetricParts. The last number is
// the count of terms tried first. The antisymmetric phase is fitted with a constant, which
// FitScreen::finish then subtracts from the curve.
constexpr FitStage FIT_STAGES[] = {
    {"Antisymmetric power (RF)", &SymmetricParts::antisymmetric_amplitude, {.offset = 1}, 3},
    {"Antisymmetric phase (AF)", &SymmetricParts::antisymmetric_phase, {.constant = true}, 5},
    {"Symmetric power (AF)", &SymmetricParts::symmetric_amplitude, {.even = true, .constant = true}, 6},
    {"Symmetric phase (RF)", &SymmetricParts::symmetric_phase, {.even = true, .constant = true}, 3},
};

/// The screen on which the operator chooses the range to fit.
class LimitScreen {
public:
    // The desired curve is read only here; the screen keeps its size and the limits found in it,
    // not the span.
    explicit LimitScreen(std::span<const float> desired);

    /// Nothing when the operator leaves.
    std::optional<FitRange> run();

private:
    int last_point() const { return range_.size / 2 - 1; }
    // At least 1/32 of the band, 32 points of 1024, and never less than one point in a very small
    // correction.
    int fewest_points() const { return std::max(range_.size / 32, 1); }
    // Frequencies count outwards from the last point below the centre. With 1024 points of 50 Hz
    // that is point 511, so point 501 is 500 Hz away, and point_of(500) leads back to 501.
    int hz_of(int point) const { return saturate((last_point() - point) * hz_per_point_); }
    int point_of(int hz) const { return clamp_to_int(last_point() - hz / hz_per_point_, 0, last_point()); }
    void show() const;
    void ask_point(int& point, int digits, int max_hz) const;

    // Must be declared before hz_per_point_, whose initialiser reads range_.size.
    FitRange range_;
    double hz_per_point_;
    int earliest_start_; ///< the fit keeps to the flat part of the response, in the inner half of the band
};

LimitScreen::LimitScreen(std::span<const float> desired)
    : range_{static_cast<int>(desired.size())},
      hz_per_point_(double{fft1_hz_per_bin} * fft1_size / range_.size) {
    const auto lower_half = desired.first(range_.size / 2);
    // The flat part begins where the desired response first comes within 0.00001 of 1. If no point
    // does, the search ends at size / 2, which leaves no range to fit.
    const auto flat = std::ranges::find_if(lower_half, [](float value) { return value >= 0.99999F; });
    earliest_start_ = std::max(static_cast<int>(flat - lower_half.begin()), range_.size / 4);
    range_.cdisc_fit_start = earliest_start_;
    range_.cdisc_centre_limit = point_of(DEFAULT_EXCLUDED_HZ);
}

std::optional<FitRange> LimitScreen::run() {
    // References into range_, so the operator's limits are still there when run is called again
    // after a fit was abandoned.
    int& start = range_.cdisc_fit_start;
    int& limit = range_.cdisc_centre_limit;
    for (;;) {
        show();
        const int key = await_upper_key();
        if (kill_all_flag || key == 'X')
            return std::nullopt;
        // C has no effect while the range holds too few points.
        if (key == 'C' && limit - start >= fewest_points())
            return range_;
        if (is_help_key(key)) {
            help_message(HELP_CENTER_LIMITS);
        } else if (key == 'L') {
            ask_point(limit, 6, 99'999);
            // Keeps the limit in the part that the fit screen shows: with 1024 points, anything
            // below 307.2 becomes 317.
            if (limit < 0.3 * range_.size)
                limit = saturate(0.31 * range_.size);
        } else if (key == 'R') {
            ask_point(start, 7, 999'999);
            start = std::max(start, earliest_start_);
            // The least number of points takes precedence over earliest_start_: with a limit of
            // 501 and 32 points needed, the start becomes 468.
            if (limit - start < fewest_points())
                start = std::max(limit - fewest_points() - 1, 0);
        }
    }
}

void LimitScreen::show() const {
    begin_calibration_screen(CALIB_STEP_CENTER_EXCLUDE);
    range_.cdisc_limit_line();
    write_lines(5, 5,
                {"Remove center discontinuity",
                 format("%d Hz is excluded from polynomial fit on both", hz_of(range_.cdisc_centre_limit)),
                 "sides of the center as indicated by the green line.",
                 format("%d Hz away from the center is included in the polynomial fit",
                        hz_of(range_.cdisc_fit_start))});
    write_lines(5, 10, {"L=Change center limit", "R=Change range to fit"});
    text_at_cell(5, 13, "C=Continue with current value");
}

void LimitScreen::ask_point(int& point, int digits, int max_hz) const {
    text_at_cell(5, 15, "New limit (Hz):");
    // An entry of 0 leaves the point where it was.
    if (const int hz = enter_int(22, 15, digits, 0, max_hz); hz != 0)
        point = point_of(hz);
}

/// Nothing when the operator leaves.
std::optional<PerChannel<Complex>> fit_across_centre(const FilterCorrection& measured) {
    LimitScreen limits(measured.desired);
    while (const std::optional<FitRange> range = limits.run()) {
        // Made afresh from the measurement in each round, so that curves replaced before a step
        // back do not carry over.
        SymmetricParts parts(measured.factors);
        parts.scale_to(range->cdisc_fit_start, range->cdisc_centre_limit);
        FitOutcome outcome = FitOutcome::NEXT_STAGE;
        // After an outcome other than NEXT_STAGE the remaining stages are passed over. NEXT_STAGE
        // at the end thus means that all the curves are done, and BACK_TO_LIMITS starts another
        // round.
        for (const FitStage& stage : FIT_STAGES)
            if (outcome == FitOutcome::NEXT_STAGE)
                outcome = cdisc_fit_screen(parts, stage, *range);
        if (outcome == FitOutcome::NEXT_STAGE)
            return parts.recombine();
        if (outcome == FitOutcome::LEAVE)
            break;
    }
    return std::nullopt;
}

struct ResultView {
    PlotZoom y_gain;
    PlotZoom magnification;
    // L and R move it by a quarter of the screen at any zoom, 0.0625 of the band at a
    // magnification of 4. L raises it, which shifts the curves to the left. It may leave the range
    // 0 to 1, as show_result wraps it.
    double centre = 0.5; ///< the fraction of the band in the middle of the screen
};

void show_result(const FilterCorrection& correction, const ResultView& view) {
    const PlotBand band = PlotBand::standard();
    begin_calibration_screen(CALIB_STEP_CENTER_RESULTS);
    for (int channel = 0; channel < correction.channels(); ++channel) {
        Polyline amplitude;
        Polyline phase;
        for (int x = 0; x < screen_width; ++x) {
            const double place =
                view.centre + (static_cast<double>(x) / screen_width - 0.5) / view.magnification;
            // Subtracting the floor wraps the band round: 1.1 becomes 0.1 and -0.1 becomes 0.9. A
            // tiny negative place can round to exactly 1, which the clamp turns into the last
            // point instead of one past the end.
            const int point =
                clamp_to_int((place - std::floor(place)) * correction.points(), 0, correction.points() - 1);
            const Complex factor = correction.factors[channel][point];
            amplitude.points.push_back(
                {x, band.row(channel, view.y_gain * AMPLITUDE_HEIGHT * std::abs(factor))});
            phase.points.push_back({x, band.row(channel, view.y_gain * PHASE_HEIGHT * std::arg(factor))});
        }
        amplitude.draw(LIGHT_MAGENTA);
        phase.draw(LIGHT_GREEN);
    }
    write_lines(4, 2,
                {"+/- => Y-scale", "E,C => Expand,Contract x-scale", "R,L => Right/Left x-scale",
                 "X  => Exit without saving", "S  => Update RAM and save to disk"});
}

bool operator_accepts(const FilterCorrection& correction) {
    for (ResultView view;;) {
        show_result(correction, view);
        const int key = await_cmd_key();
        if (kill_all_flag || key == 'X' || key == 'S')
            return key == 'S';
        if (is_help_key(key))
            help_message(HELP_CENTER_RESULT);
        else if (key == 'L' || key == 'R')
            view.centre += (key == 'L' ? 0.25 : -0.25) / view.magnification;
        view.y_gain.serve(key, '+', '-');
        view.magnification.serve(key, 'E', 'C');
    }
}

} // namespace

void filtercal_remove_center_discontinuity() {
    FilterCorrection correction = stored_correction();
    std::optional<PerChannel<Complex>> fitted = fit_across_centre(correction);
    if (!fitted)
        return;
    // Only the factors are replaced; the desired curve stays as it was stored.
    correction.factors = std::move(*fitted);
    if (operator_accepts(correction))
        correction.save();
}

} // namespace nivora
