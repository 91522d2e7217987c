#pragma once

#include "core/screen/colours.h"
#include "displays/common/dot_trace.h"
#include "wideband/corrections/calibration_title.h"

#include <initializer_list>
#include <string_view>
#include <vector>

// What the calibration screens share.
namespace nivora {

/// Clears the screen and writes the step's title.
void begin_calibration_screen(CalibStep step);

/// Writes lines below each other, from `row` on.
void write_lines(int column, int row, std::initializer_list<std::string_view> lines);

// Heights and offsets are fractions of the screen's height.
inline constexpr double AMPLITUDE_HEIGHT = 0.1; ///< of an amplitude of 1
inline constexpr double PHASE_HEIGHT = 0.03;    ///< of one radian

/// The pixel row that far down the screen; always on it.
int screen_row(double fraction);

/// Where the curves of each RF channel lie.
struct PlotBand {
    double calib_plot_centre;
    double calib_plot_halfrange;
    double channel_step; ///< the second channel lies that much lower

    /// For the RF channels of the receiver.
    static PlotBand standard(double channel_step = 0.29);

    /// The same with its zero line elsewhere.
    PlotBand centred_at(double centre) const { return {centre, calib_plot_halfrange, channel_step}; }
    int row(int channel, double height) const;
};

/// A curve that changes while the screen stands.
DotTrace make_live_curve();

/// A curve of straight lines through its points.
struct Polyline {
    struct Point {
        int x;
        int y;
    };
    std::vector<Point> points;

    void draw(Colour colour) const;
};

/// A scale that keys double and halve.
class PlotZoom {
public:
    /// True when `key` was one of the two.
    bool serve(int key, int doubles, int halves);
    operator double() const { return factor_; }

private:
    double factor_ = 1;
};

} // namespace nivora
