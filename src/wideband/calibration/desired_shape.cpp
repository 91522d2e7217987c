/*
 * Builds the desired response as a table of values and edits it by a few settings: two edges, a
 * flank length and a flank kind. Both factories go through starting_from, and every edit copies
 * the current settings, alters the copy and hands it to change_to. That is where a table is
 * written, and it refuses settings without room before it touches anything, so settings and values
 * stay in step. The settings kept are those after adjustment, which may differ from what was asked
 * for.
 */
#include "wideband/calibration/desired_shape.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr int END_MARGIN = 2; // points that the flat region leaves free at either end

/// The values of one flank, from its inner end outwards.
std::vector<float> flank_values(ShapeKind kind, int width) {
    std::vector<float> values;
    // The erfc flank has `width` samples, from 0.999 down to almost 0, and passes one half at 0.44
    // of its width. The parabolic one has 2 * width - 1: for a width of 4 it runs from 0.984 to
    // 0.234.
    if (kind == SHAPE_ERFC) {
        for (int i = 0; i < width; ++i)
            values.push_back(static_cast<float>(0.5 * std::erfc(-2.2 + 5.0 * i / width)));
    } else {
        for (int i = 1; i < 2 * width; ++i)
            values.push_back(static_cast<float>(1 - std::pow(0.5 * i / width, 2)));
    }
    return values;
}

/// Where a flank would leave the spectrum, it and the flat region give way by half each.
void keep_flanks_inside(DesiredShape::Settings& shape, int size) {
    // With a flank of 10 and a lower edge at 5 the excess is 3, which gives 7 and 8. The upper
    // side can only shorten the flank further, so it does not upset the lower one.
    if (shape.flank >= shape.lower) {
        const int excess = (shape.flank - shape.lower) / 2 + 1;
        shape.lower += excess;
        shape.flank -= excess;
    }
    if (const int room = size - shape.upper - 1; shape.flank >= room) {
        const int excess = (shape.flank - room) / 2 + 1;
        shape.upper -= excess;
        shape.flank -= excess;
    }
}

} // namespace

std::optional<DesiredShape> DesiredShape::for_filter(int size, int low_edge, int high_edge, ShapeKind kind) {
    Settings wanted{low_edge, high_edge, std::max(size - high_edge - 2, low_edge - 1), kind};
    const Settings fallback{low_edge, high_edge, std::max((high_edge - low_edge) / 4, 1), kind};
    if (kind == SHAPE_ERFC) {
        // A very short flank is lengthened to a twentieth of the spectrum, and the edges move
        // inwards to make room. For 1024 points with edges at 20 and 1003 the flank grows from 19
        // to 51, and the edges become 52 and 971.
        if (size / (wanted.flank + 1) > 20) {
            wanted.flank = size / 20;
            wanted.lower = std::max(low_edge, wanted.flank + 1);
            wanted.upper = std::min(high_edge, size - wanted.flank - 2);
        }
        // The first third of an erfc flank is as good as flat, so it may lie inside the edges.
        const int inside = static_cast<int>(wanted.flank / 0.66) - wanted.flank;
        wanted = {wanted.lower + inside, wanted.upper - inside, wanted.flank + inside, kind};
    }
    return starting_from(size, wanted, fallback);
}

std::optional<DesiredShape> DesiredShape::like(std::span<const float> desired, ShapeKind kind) {
    const int size = static_cast<int>(desired.size());
    const auto passes = [](float value) { return value != 0; };
    const auto is_flat = [](float value) { return value >= 0.99999F; };
    const int first = static_cast<int>(std::ranges::find_if(desired, passes) - desired.begin());
    const int last =
        static_cast<int>(desired.rend() - std::find_if(desired.rbegin(), desired.rend(), passes)) - 1;
    const int flat = static_cast<int>(std::ranges::find_if(desired, is_flat) - desired.begin());

    // If no value counts as flat, `flat` is the size of the table and the quarter of the passband
    // sets the limit. The lower bound of 1 keeps the flank long enough for change_to.
    const int flank = std::max(std::min((flat - first) / 2, (last - first) / 4 - 1), 1);
    const Settings wanted{first + flank, last - flank, flank, kind};
    return starting_from(size, wanted, wanted);
}

std::optional<DesiredShape> DesiredShape::starting_from(int size, Settings wanted, Settings fallback) {
    DesiredShape shape(size);
    if (shape.change_to(wanted))
        return shape;
    // Each try begins again from the original edges, since change_to adjusts a copy. The flank is
    // halved down to 1 before the search gives up.
    for (; fallback.flank > 0; fallback.flank /= 2)
        if (shape.change_to(fallback))
            return shape;
    return std::nullopt;
}

bool DesiredShape::change_to(Settings wanted) {
    keep_flanks_inside(wanted, size());
    if (wanted.flank < 1 || wanted.upper - wanted.lower - 2 < wanted.flank / 2)
        return false;

    // A parabolic flank is centred on the end of the flat region; an erfc flank begins there.
    const int inset = wanted.kind == SHAPE_ERFC ? 1 : wanted.flank;
    // With these insets both kinds reach equally far: the outermost values written are at lower -
    // flank + 2 and upper + flank - 2.
    const int low_start = wanted.lower + inset;
    const int high_start = wanted.upper - inset;
    if (low_start > high_start)
        return false;

    const std::vector<float> flank = flank_values(wanted.kind, wanted.flank);
    std::ranges::fill(values_, 0);
    std::fill(values_.begin() + low_start, values_.begin() + high_start, 1);
    std::ranges::copy(flank, values_.begin() + high_start);
    // The reverse iterator starts at low_start itself and walks down, so this flank mirrors the
    // upper one and replaces the 1 that the fill put there.
    std::ranges::copy(flank, std::make_reverse_iterator(values_.begin() + low_start + 1));
    settings_ = wanted;
    return true;
}

void DesiredShape::widen(int points) {
    Settings wanted = settings_;
    wanted.lower = std::max(wanted.lower - points, END_MARGIN);
    wanted.upper = std::min(wanted.upper + points, size() - 1 - END_MARGIN);
    // Narrowing stops where a parabolic flank still fits. With edges 110 and 140 and a flank of
    // 20, the edges become 105 and 145 about the same middle.
    if (points < 0 && wanted.upper - wanted.lower < 2 * wanted.flank) {
        const int middle = (wanted.lower + wanted.upper) / 2;
        wanted.lower = middle - wanted.flank;
        wanted.upper = middle + wanted.flank;
    }
    change_to(wanted);
}

void DesiredShape::shift(int points) {
    Settings wanted = settings_;
    wanted.lower = std::max(wanted.lower + points, END_MARGIN);
    wanted.upper = std::min(wanted.upper + points, size() - 1 - END_MARGIN);
    change_to(wanted);
}

void DesiredShape::soften(int points) {
    Settings wanted = settings_;
    wanted.flank = std::clamp(wanted.flank + points, 1, 2 * size() / 5);
    change_to(wanted);
}

void DesiredShape::switch_kind() {
    Settings wanted = settings_;
    // A parabolic flank needs 2 * flank points between the edges and an erfc flank far fewer, so a
    // switch to the parabola can be refused, which leaves the erfc shape in place.
    wanted.kind = wanted.kind == SHAPE_ERFC ? SHAPE_PARABOLIC : SHAPE_ERFC;
    change_to(wanted);
}

} // namespace nivora
