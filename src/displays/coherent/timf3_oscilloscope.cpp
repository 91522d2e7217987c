/*
 * Reads the first mixer's output from the timf3 ring half a second at a time and draws the stretch
 * around its strongest point, one trace for each part of a point. The traces are kept until the
 * next picture, which erases them by drawing them in black.
 */
#include "displays/coherent/timf3_oscilloscope.h"

#include "core/base/saturate.h"
#include "core/params/bg.h"
#include "narrowband/coherent_display.h"
#include "narrowband/narrowband_thread.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/timf3.h"

#include <optional>

namespace nivora {
namespace {

using Position = Ring<float, 3>::Position;

float timf3_value(Position position) {
    return timf3.channel(0)[timf3.index(position)];
}

/// The position of the strongest point in the half second from `start` on, unless that is silent.
std::optional<Position> strongest_timf3_point(Position start) {
    std::optional<Position> strongest;
    float highest = 0;
    // A point's power is the sum of the squares of all its parts. The first of equal points wins.
    for (Position point = start; point < start + timf3_display_points; point += twice_rf_channels) {
        float power = 0;
        for (int part = 0; part < twice_rf_channels; ++part)
            power += timf3_value(point + part) * timf3_value(point + part);
        if (power > highest) {
            highest = power;
            strongest = point;
        }
    }
    return strongest;
}

} // namespace

void Timf3Oscilloscope::update() {
    const Timf3Ring::Reader reader = timf3.reader(TIMF3_OSCILLOSCOPE);
    reader.skip_lost();
    const Position start = reader.position();
    // The picture may run on past the end of the half second, so its data alone are not enough.
    if (baseband_state == BASEBAND_IDLE || bg.oscill_on == 0 || reader.waiting() <= timf3_display_lead)
        return;
    // After a silent half second the old picture stays, but the position still moves on.
    if (const auto strongest = strongest_timf3_point(start))
        draw_timf3_oscilloscope(*strongest);
    // A restart of the chain, which pauses this thread, puts the position back to the start.
    reader.move_to(start + timf3_display_points);
}

void Timf3Oscilloscope::draw_timf3_oscilloscope(Position strongest) {
    for (const ScopeTrace& trace : traces_)
        trace.erase();
    traces_.clear();

    const int points = screen_width / 2;
    // The strongest point comes a quarter of the way across: on a screen 1600 wide, at column 200
    // of 800. Dividing first keeps the start on a whole point.
    const Position first = strongest - points / 4 * twice_rf_channels;
    for (int part = 0; part < twice_rf_channels; ++part) {
        ScopeTrace& trace =
            traces_.emplace_back(ScopeTrace{.colour = part % 2 == 0 ? LIGHT_GREEN : LIGHT_MAGENTA});
        const int zero_y = timf3_display_y[twice_rf_channels - part];
        for (int point = 0; point < points; ++point) {
            const float value = timf3_value(first + point * twice_rf_channels + part);
            trace.rows.push_back(clamp_to_int(zero_y - double{bg.oscill_gain} * value, 0, screen_height - 1));
        }
        trace.draw();
    }
}

} // namespace nivora
