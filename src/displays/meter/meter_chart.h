#pragma once

#include "displays/meter/meter_log.h"
#include "displays/meter/meter_scale.h"

#include <cstdint>
#include <functional>

namespace nivora {

/// The inside of the S-meter window: a strip chart of the meter rings, or a bar when the window is too narrow
/// for that. It belongs to the screen thread; the window uses it with that thread paused.
class MeterChart {
public:
    /// `draw_buttons` redraws what the chart has cleared.
    explicit MeterChart(std::function<void()> draw_buttons) : draw_buttons_(std::move(draw_buttons)) {}

    /// Starts the log, and the chart from the next point on.
    void start();
    void forget_history() { history_ = 0; }

    /// Takes the geometry and the scale from `mg`.
    void lay_out();

    /// Draws everything afresh, with as many of the newest points as leave a fifth of the chart free.
    void redraw();

    /// Draws and logs the points made since the last call.
    void draw_new_points();

    /// The statistics of the points from column `from` up to column `to`, as lines of text.
    std::vector<std::string> statistics(int from, int to) const;

    bool narrow() const { return narrow_; }
    bool has_column(int x) const { return !narrow_ && first_x_ <= x && x < last_x_; }
    const MeterScale& scale() const { return scale_; }

private:
    std::int64_t position_at(int x) const; ///< in the ring of meter points
    void draw_scale() const;
    void draw_point(int x) const;
    void draw_bar(int top) const;

    std::function<void()> draw_buttons_;
    WindowRect area_;
    MeterScale scale_;
    MeterLog log_;
    bool narrow_ = false;
    int first_x_ = 0;
    int last_x_ = 0;
    int next_x_ = 0;  ///< the column of the point at the chart's position in the ring of meter points
    int history_ = 0; ///< valid points before that
};

} // namespace nivora
