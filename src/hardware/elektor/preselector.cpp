/*
 * Keeps a short table of frequencies and DAC values for each preselector, and reads a value for
 * any frequency off the lines between its points. Beyond the outer points the curve is drawn out
 * to edges where the value would be 0 and 255. Lookups rely on points in rising order and on edges
 * that match them, so whatever changes the points must sort them and call find_edges() afterwards.
 * The curves come from text and return to it in the same form.
 */
#include "hardware/elektor/preselector.h"

#include "core/base/format.h"
#include "core/base/saturate.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace nivora {
namespace {

using Point = PreselectorCurve::Point;

/// Values this near to an end of the range mark the end of the curve.
constexpr int LOW_END_VALUE = 16;
constexpr int HIGH_END_VALUE = 240;

/// The file numbers the inputs from 1.
constexpr int FIRST_SECTION = FIRST_PRESELECTOR_INPUT + 1;

/// The straight line through two points, at `khz`.
int interpolate(Point from, Point to, int khz) {
    const long span = to.khz - from.khz;
    // Between 3000 kHz at 100 and 4000 kHz at 200, 3250 kHz gives 125. Two points at one frequency
    // would divide by zero, so the first one's value is taken.
    return span <= 0 ? from.value
                     : from.value + saturate(long{to.value - from.value} * (khz - from.khz) / span);
}

} // namespace

PreselectorCurve::PreselectorCurve(std::vector<Point> points) : points_(std::move(points)) {
    std::erase_if(points_, [](Point point) { return point.khz <= 0; });
    for (Point& point : points_)
        point.value = std::clamp(point.value, 0, MAX_VALUE);
    std::ranges::stable_sort(points_, {}, &Point::khz);
    find_edges();
}

void PreselectorCurve::learn(Point point) {
    if (point.khz <= 0)
        return;
    const bool full = points_.size() == MAX_POINTS;
    // In a full table, a value near the bottom of the range becomes the new start of the curve:
    // the old first point goes, with all those at or below the new frequency. The rest lie higher,
    // so putting the point in front keeps the order. The other end mirrors this.
    if (full && point.value <= LOW_END_VALUE) {
        points_.erase(points_.begin());
        std::erase_if(points_, [&](Point other) { return other.khz <= point.khz; });
        points_.insert(points_.begin(), point);
    } else if (full && point.value >= HIGH_END_VALUE) {
        points_.pop_back();
        std::erase_if(points_, [&](Point other) { return other.khz >= point.khz; });
        points_.push_back(point);
    } else {
        insert(point);
    }
    find_edges();
}

void PreselectorCurve::insert(Point point) {
    const auto is_near = [&](Point other) {
        // Near means less than a sixteenth away: for 3200 kHz, less than 200 kHz. Below 16 kHz the
        // quotient is 0, so equality needs its own test.
        return other.khz == point.khz || std::abs(other.khz - point.khz) < point.khz / 16;
    };
    const auto place =
        std::ranges::find_if(points_, [&](Point other) { return is_near(other) || other.khz > point.khz; });
    // A near point is replaced rather than joined by a second. In a full table, a point above all
    // the others takes the place of the last.
    if (place != points_.end() && is_near(*place))
        *place = point;
    else if (place == points_.end() && points_.size() == MAX_POINTS)
        points_.back() = point;
    else
        points_.insert(place, point);
    // Replacing can upset the order: with points at 3100 and 3150, learning 3200 overwrites the
    // 3100 and leaves it before 3150. After an insertion into a full table, the resize drops the
    // highest point.
    std::ranges::stable_sort(points_, {}, &Point::khz);
    points_.resize(std::min<std::size_t>(points_.size(), MAX_POINTS));
}

void PreselectorCurve::find_edges() {
    if (points_.empty())
        return;
    const Point first = points_.front();
    const long span = points_.back().khz - first.khz;
    const long rise = points_.back().value - first.value;
    // A single point, or a curve that does not rise, has no usable slope, so it reaches from half
    // to twice the first frequency.
    if (span <= 0 || rise <= 0) {
        lower_edge_ = first.khz / 2;
        upper_edge_ = saturate(2L * first.khz);
    } else {
        // The slope runs from the first point to the last. With 3000 kHz at 50 and 4000 kHz at
        // 150, the edges are 2500 and 5050 kHz.
        lower_edge_ = saturate(std::max(0L, first.khz - first.value * span / rise));
        upper_edge_ = saturate(first.khz + (MAX_VALUE - first.value) * span / rise);
    }
}

int PreselectorCurve::value_at(int khz) const {
    if (khz <= lower_edge_)
        return 0;
    if (khz >= upper_edge_)
        return MAX_VALUE;
    const auto above = std::ranges::lower_bound(points_, khz, {}, &Point::khz);
    // Outside the learned points an edge serves as the missing neighbour. With the first point at
    // 3000 kHz and 50, and a lower edge of 2500, 2750 kHz gives 25.
    const Point from = above == points_.begin() ? Point{lower_edge_, 0} : above[-1];
    const Point to = above == points_.end() ? Point{upper_edge_, MAX_VALUE} : *above;
    return interpolate(from, to, khz);
}

PreselectorCurves parse_preselector_curves(const std::string& text) {
    PreselectorCurves curves;
    for (int table = 0; table < std::ssize(curves); ++table) {
        const std::string heading = format("In%d", FIRST_SECTION + table);
        const std::size_t start = text.find(heading);
        if (start == std::string::npos)
            continue;
        std::istringstream section(text.substr(start + heading.size()));
        std::vector<Point> points;
        // Reading stops at ten points or at the first thing that is not a number, such as the next
        // heading. An input whose heading is absent keeps an empty curve, which covers nothing.
        for (Point point{};
             points.size() < PreselectorCurve::MAX_POINTS && section >> point.khz >> point.value;)
            points.push_back(point);
        curves[table] = PreselectorCurve(std::move(points));
    }
    return curves;
}

std::string preselector_curves_text(const PreselectorCurves& curves) {
    std::string text;
    for (int table = 0; table < std::ssize(curves); ++table) {
        text += format("In%d\n", FIRST_SECTION + table);
        int previous_khz = 0;
        for (const Point point : curves[table].points()) {
            // Of several points at one frequency, the first is written.
            if (point.khz != previous_khz)
                text += format("%d %d\n", point.khz, point.value);
            previous_khz = point.khz;
        }
    }
    return text;
}

} // namespace nivora
