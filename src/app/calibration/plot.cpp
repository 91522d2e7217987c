/*
 * Turns fractions of the screen's height into pixel rows and provides the titles, curves and zoom
 * factors that the calibration steps draw with. Values beyond a band are clipped, so callers need
 * not check them.
 */
#include "app/calibration/plot.h"

#include "core/base/saturate.h"
#include "core/params/ui.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"

#include <algorithm>

namespace nivora {

void begin_calibration_screen(CalibStep step) {
    calib_step = step;
    calib_title_line();
}

void write_lines(int column, int row, std::initializer_list<std::string_view> lines) {
    for (const std::string_view line : lines)
        text_at_cell(column, row++, line);
}

int screen_row(double fraction) {
    return clamp_to_int(fraction * screen_height, 0, screen_height - 1);
}

PlotBand PlotBand::standard(double channel_step) {
    return ui.rx_rf_channels == 1 ? PlotBand{0.65, 0.25, channel_step} : PlotBand{0.5, 0.15, channel_step};
}

int PlotBand::row(int channel, double height) const {
    const double clipped =
        std::isnan(height) ? 0 : std::clamp(height, -calib_plot_halfrange, calib_plot_halfrange);
    // Rows count downwards, hence the subtraction. Centre 0.5, step 0.32 and a height clipped to
    // 0.15 put channel 1 at 0.67.
    return screen_row(calib_plot_centre + channel * channel_step - clipped);
}

DotTrace make_live_curve() {
    DotTrace curve([](int, int) { return BLACK; });
    curve.reset();
    return curve;
}

void Polyline::draw(Colour colour) const {
    for (std::size_t i = 1; i < points.size(); ++i)
        nvr_line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, colour);
}

bool PlotZoom::serve(int key, int doubles, int halves) {
    constexpr double LIMIT = 0x1p20;
    if (key != doubles && key != halves)
        return false;
    // Powers of two keep repeated doubling and halving exact.
    factor_ = std::clamp(key == doubles ? factor_ * 2 : factor_ / 2, 1 / LIMIT, LIMIT);
    return true;
}

} // namespace nivora
