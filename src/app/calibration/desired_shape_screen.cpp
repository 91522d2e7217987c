/*
 * Lets the operator shape the amplitude response that the corrected receiver is to have, and
 * returns the correction that gives it. open_screen measures the response from the collected
 * pulses and picks a starting shape; ShapeScreen then holds the response fixed while keys alter
 * the shape. Each served key is followed by show, which works out the gains anew, so the plot
 * follows the shape. Y computes the improved correction from the same pulses and hands it to the
 * caller, without saving it here.
 */
#include "app/calibration/desired_shape_screen.h"

#include "app/calibration/plot.h"
#include "core/base/format.h"
#include "core/params/ui.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "wideband/calibration/desired_shape.h"
#include "wideband/corrections/corrections.h"
#include "wideband/rings/fft1.h"

namespace nivora {
namespace {

constexpr int ERR_NO_PULSE_RESPONSE = 1162;
constexpr int ERR_DESIRED_RESPONSE_EMPTY = 1054;
constexpr int ERR_NO_ROOM_FOR_SHAPE = 9845621;
constexpr int HELP_DESIRED_SHAPE = 307;

constexpr int WARNING_ROW = 14;
constexpr float MAX_UNBALANCE = 2; // between the channels' gains at the low edge

class ShapeScreen {
public:
    ShapeScreen(ReceiverResponse response, DesiredShape shape)
        : response_(std::move(response)), shape_(std::move(shape)) {}

    // A view of shape_'s values, asked for at each use because serve may have changed the shape in
    // between.
    std::span<const float> shape() const { return shape_.values(); }
    void show() const;
    void serve(int key);

private:
    int points() const { return points_of(response_.points); }
    void show_keys() const;
    void draw_curves(int channel, std::span<const float> gain) const;

    ReceiverResponse response_;
    DesiredShape shape_;
    int step_ = 10; ///< points
    PlotZoom y_gain_;
};

void ShapeScreen::show() const {
    begin_calibration_screen(CALIB_STEP_DESIRED_SHAPE);
    // The whole bandwidth shared out among the correction's points: 4096 bins of 10 Hz over 1024
    // points make 0.04 kHz each.
    const double khz_per_point = 0.001 * fft1_hz_per_bin * fft1_size / points();
    // The level prints as -20.0 dB, a tenth of the amplitude. The edges are held in points and
    // become kHz only for display.
    text_at_cell(0, 1,
                 format("%.1f dB points:   %fkHz     %fkHz", 20 * std::log10(0.1),
                        response_.low_edge * khz_per_point, response_.high_edge * khz_per_point));

    std::vector<float> low_gains;
    for (int channel = 0; channel < ui.rx_rf_channels; ++channel) {
        const std::vector<float> gain = response_.gain_for(channel, shape());
        const auto [low, high] = edge_gains(gain);
        low_gains.push_back(low);
        text_at_cell(0, 2 + channel,
                     format("Max correction Ch %d    low=%.2fdB   high=%.2fdB     ", channel,
                            20 * std::log10(low), 20 * std::log10(high)));
        draw_curves(channel, gain);
    }
    show_keys();
    // With low-edge gains of 1.5 and 3.1 the warning appears, as 3.1 is more than 2 * 1.5; at
    // exactly 3.0 it does not. minmax needs at least one channel. The warning only informs, and Y
    // is still served.
    if (const auto [least, most] = std::ranges::minmax(low_gains); most > MAX_UNBALANCE * least)
        write_lines(0, WARNING_ROW, {"Channel unbalance too large.", "Clear old data or adjust hardware!"});
}

void ShapeScreen::show_keys() const {
    write_lines(0, 5,
                {"| inc | dec |      Item     |", "|  A  |  B  |  Flat region  |",
                 "|  C  |  D  |  Center freq  |", "|  E  |  F  |  Steepness    |",
                 format("|  I  |  K  |  Step  %4d   |", step_), "|  +  |  -  |   Y-Gain      |"});
    text_at_cell(5, 13, "Y=>Accept   X=Skip");
    text_at_cell(40, 5, "DESIRED AMPLITUDE", WHITE);
    text_at_cell(40, 6, "CORR. AMPLITUDE", YELLOW);
    text_at_cell(40, 7, "CORR. PHASE", LIGHT_GREEN);
    const char* kind = shape_.settings().kind == SHAPE_ERFC ? "erfc(x)" : "Parabolic";
    write_lines(40, 8, {"|     |", format("|  M  |  Shape  %s", kind), "|     |"});
}

void ShapeScreen::draw_curves(int channel, std::span<const float> gain) const {
    const PlotBand band = PlotBand::standard();
    for (int x = 0; x < screen_width; ++x) {
        // The last pixel works out as points(), one past the end, and min brings it back: with
        // 1024 points and a last pixel of 999, x = 999 gives 1024 and is drawn from 1023.
        const int point = std::min(x * points() / screen_last_xpixel, points() - 1);
        const float phase = response_.points[channel][point].phase;
        // The gain and the desired shape share one scale and one zero line, so their heights can
        // be compared directly; the phase has a height of its own.
        nvr_set_pixel(x, band.row(channel, y_gain_ * AMPLITUDE_HEIGHT * gain[point]), YELLOW);
        nvr_set_pixel(x, band.row(channel, y_gain_ * AMPLITUDE_HEIGHT * shape()[point]), WHITE);
        nvr_set_pixel(x, band.row(channel, y_gain_ * PHASE_HEIGHT * phase), LIGHT_GREEN);
    }
}

// Alters the state only; the caller must call show to make the change visible.
void ShapeScreen::serve(int key) {
    switch (key) {
    case 'A': return shape_.widen(step_);
    case 'B': return shape_.widen(-step_);
    case 'C': return shape_.shift(step_);
    case 'D': return shape_.shift(-step_);
    // The menu speaks of steepness, the reverse of softness, so its inc key E softens by a
    // negative step and F by a positive one.
    case 'E': return shape_.soften(-step_);
    case 'F': return shape_.soften(step_);
    case 'M': return shape_.switch_kind();
    case 'I': step_ = std::min(step_ + 1, untrusted_points(points())); return;
    case 'K': step_ = std::max(step_ - 1, 1); return;
    case KEY_F1:
    case '!': return help_message(HELP_DESIRED_SHAPE);
    default: y_gain_.serve(key, '+', '-');
    }
}

/// Starts from the shape of the earlier calibration, if there is one. Every failure is fatal.
std::optional<ShapeScreen> open_screen(const FilterCorrection& old, const PerChannel<PowerAndPhase>& pulses) {
    // Returns nullopt itself, so that each check below can report its error and leave in one
    // statement.
    const auto fail = [](int code) {
        nvrerr(code);
        return std::nullopt;
    };
    // Tested before old is handed on to the measurement and the starting shape; a single point
    // other than zero is enough to pass.
    if (std::ranges::count(old.desired, 0) == old.points())
        return fail(ERR_DESIRED_RESPONSE_EMPTY);
    auto response = ReceiverResponse::measure(pulses, old, (ui.rx_input_mode & IQ_DATA) != 0);
    if (!response)
        return fail(ERR_NO_PULSE_RESPONSE);
    auto shape = calib_flags & CALIB_FILTER ? DesiredShape::like(old.desired, SHAPE_ERFC)
                                            : DesiredShape::for_filter(old.points(), response->low_edge,
                                                                       response->high_edge, SHAPE_ERFC);
    if (!shape)
        return fail(ERR_NO_ROOM_FOR_SHAPE);
    return ShapeScreen(std::move(*response), std::move(*shape));
}

} // namespace

std::optional<FilterCorrection> filtercal_desired_shape(const FilterCorrection& old,
                                                        const PerChannel<PowerAndPhase>& pulses) {
    std::optional<ShapeScreen> screen = open_screen(old, pulses);
    if (!screen)
        return std::nullopt;
    screen->show();
    // The stop request is tested after each wait, so a key that comes in while the thread is being
    // stopped is not served.
    for (int key = await_cmd_key(); key != 'X' && !this_thread_must_stop(); key = await_cmd_key()) {
        if (key != 'Y') {
            screen->serve(key);
            screen->show();
        } else if (FilterCorrection improved = improve_correction(old, pulses, screen->shape());
                   improved.is_installable()) {
            return improved;
        } else {
            // The shape is kept and the loop goes on, so the operator can widen it and press Y
            // again. The message goes two rows above the unbalance warning, clear of the line that
            // explains Y and X.
            text_at_cell(5, WARNING_ROW - 2, "The passband is too narrow. Widen it with A.", LIGHT_RED);
        }
    }
    return std::nullopt;
}

} // namespace nivora
