#pragma once

#include "core/params/mg.h"

#include <string>
#include <vector>

namespace nivora {

/// The level scale of the S-meter for one state of its record. Arithmetic only.
class MeterScale {
public:
    struct Line {
        int y;
        std::string label;
    };

    MeterScale() = default;
    MeterScale(const MeterRecord& record, int char_height);

    int top_y() const { return top_y_; }
    int zero_y() const { return zero_y_; }

    /// The row of a level in bels, within the chart.
    int row(float level) const;

    /// From the foot upward.
    const std::vector<Line>& lines() const { return lines_; }

    /// The level in bels halfway between the first and the last label.
    double mid_value() const { return mid_value_; }

private:
    /// Adds a line for first, first + step and so on, up to `last` or the top. Returns the highest value
    /// reached.
    double add_lines(double first, double step, double last, std::string (*label)(double db));
    double height(double db) const;

    int top_y_ = 0;
    int zero_y_ = 0;
    double yzero_ = 0;
    double ygain_ = 1;
    double offset_ = 0;
    double mid_value_ = 0;
    std::vector<Line> lines_;
};

/// The level, in dB, at which the record's scale reads 0.
double mg_offset(const MeterRecord& record);

} // namespace nivora
