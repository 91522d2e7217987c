#pragma once

#include <array>
#include <string>
#include <vector>

namespace nivora {

/// The tuning curve of one preselector, learned from the operator's adjustments.
class PreselectorCurve {
public:
    static constexpr int MAX_POINTS = 10;
    static constexpr int MAX_VALUE = 255;

    struct Point {
        int khz;
        int value;
        bool operator==(const Point&) const = default;
    };

    PreselectorCurve() = default;
    explicit PreselectorCurve(std::vector<Point> points);

    void learn(Point point);

    /// Whether the curve, drawn out to both ends of the DAC's range, reaches `khz`.
    bool covers(int khz) const { return lower_edge_ != 0 && lower_edge_ <= khz && khz <= upper_edge_; }
    int value_at(int khz) const;

    /// In rising order of frequency.
    const std::vector<Point>& points() const { return points_; }

private:
    void insert(Point point);
    void find_edges();

    std::vector<Point> points_;
    int lower_edge_ = 0; ///< kHz
    int upper_edge_ = 0;
};

/// Aerial inputs 3 to 6 have a preselector each.
inline constexpr int FIRST_PRESELECTOR_INPUT = 3;
using PreselectorCurves = std::array<PreselectorCurve, 4>;

/// The text of par_elektor_preselector.
PreselectorCurves parse_preselector_curves(const std::string& text);
std::string preselector_curves_text(const PreselectorCurves& curves);

} // namespace nivora
