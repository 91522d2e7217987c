/*
 * Runs one Blanker over the timf2 ring and passes its results on to the level bars and the timf2
 * display. blanker_setup() creates that object and must have succeeded before noise_blanker() is
 * called. Each call then asks it for a pass, runs the pass and publishes in timf2 the points that
 * have settled.
 */
#include "wideband/blanker/noise_blanker.h"

#include "core/base/saturate.h"
#include "core/params/genparm.h"
#include "core/params/readout_flags.h"
#include "core/params/ui.h"
#include "core/screen/redraw.h"
#include "core/threads/kill.h"
#include "streams/sound/snd.h"
#include "wideband/amplitude_margins.h"
#include "wideband/blanker/blanker.h"
#include "wideband/corrections/corrections.h"
#include "wideband/mask/strong_mask.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"
#include "wideband/timf2/back_transform.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace nivora {
namespace {

constexpr int ERR_NO_MEMORY_FOR_BLANKER = 1061;

std::optional<Blanker> blanker;
int blanker_display_passes = 0; // between two pictures of the timf2 display at its slowest
int blanker_display_count = 0;

void measure_margins(const Timf2Ring& ring, BlankerPass pass) {
    for (int channel = 0; channel < ring.channels(); ++channel) {
        float weak = 0;
        float strong = 0;
        for (int point = pass.start + 1; point <= pass.end; ++point) {
            weak = std::max(weak, largest_part(ring.weak(point, channel)));
            strong = std::max(strong, largest_part(ring.strong(point, channel)));
        }
        raise_peak(timf2_blanker_peak.weak[channel], static_cast<int>(weak));
        raise_peak(timf2_blanker_peak.strong[channel], static_cast<int>(strong));
    }
}

void publish(const BlankerReport& report) {
    std::ranges::copy(report.channel_noise, blanker_noise.begin());
    blanker_noise_level = report.noise_level;
    blanker_pulse_pct = report.pulse_percent;
    blanker_blank_pct = report.blank_percent;
}

void feed_timf2_display() {
    const int speed = hg.timf2_display;
    // The number of passes between pictures falls with the square of the speed: from a
    // blanker_display_passes of 37, speed 1 shows every 37th pass and speed 2 every 9th. At speed
    // 0 the strongest point is taken on every pass and dropped.
    if (speed != 0 && ++blanker_display_count < blanker_display_passes / (speed * speed))
        return;
    blanker_display_count = 0;
    const StrongestPoint strongest = blanker->take_strongest();
    if (speed == 0)
        return;

    // A repeat is stored negated: point 500 is published as 500 at first and as -500 while it
    // remains the strongest, which asks for no redraw.
    const bool shown_already = std::abs(blanker_trigger) == strongest.point;
    timf2_blanker_max = strongest.amplitude;
    blanker_trigger = shown_already ? -strongest.point : strongest.point;
    if (blanker_trigger >= 0)
        request_redraw(redraw_timf2_display);
}

} // namespace

void blanker_setup() {
    if (!second_fft_enabled())
        return;
    // Half the divisor is added to round to nearest: 96000 samples per second with 1024 new points
    // count as 94 transforms, not 93.
    const Blanker::Setup setup{
        .shortest_pass = saturate(std::ceil(static_cast<float>(ui.rx_ad_speed) * rxad_block_time)),
        .transforms_per_second = (ui.rx_ad_speed + fft1_new_points / 2) / fft1_new_points,
    };
    try {
        std::optional<ImpulseShape> shape;
        if (calib_flags & CALIB_FILTER)
            shape.emplace(fft1_desired);
        blanker.emplace(Timf2Ring::current(), setup, std::move(shape));
    } catch (const std::bad_alloc&) {
        // emplace destroys the previous blanker before it builds the next, so a failure there
        // leaves none.
        nvrerr(ERR_NO_MEMORY_FOR_BLANKER);
        return;
    }
    publish(blanker->report());
    sellim_error = false;
    blanker_trigger = -1;
    blanker_display_passes = std::max(setup.transforms_per_second / 10, 15);
    blanker_display_count = 0;
}

void release_blanker() {
    blanker.reset();
}

void noise_blanker() {
    const Timf2Ring ring = Timf2Ring::current();
    const std::optional<BlankerPass> pass =
        blanker->next_pass(timf2.index(timf2.begun()) / ring.point_values());
    if (!pass)
        return;
    if (fft2_mmx && amplitude_margin_display)
        measure_margins(ring, *pass);

    const Blanker::Outcome outcome = blanker->run(*pass, hg, {timf2_weak_fraction, weak_signal_gain});
    // Settled points lie behind the back-transform's, unless a new blanker started over at the ring's start.
    const int settled =
        (blanker->settled_point() * ring.point_values() - timf2.index(timf2.written())) & timf2.mask();
    // The mask makes `settled` a distance round the ring: with 1024 values, a settled index of 32
    // and a written index of 1000 give 56. The minimum keeps the written mark from overtaking the
    // begun one.
    timf2.publish(int(std::min<std::int64_t>(settled, timf2.begun() - timf2.written())));
    feed_timf2_display();

    const bool starved = outcome == Blanker::Outcome::WEAK_PATH_STARVED;
    // Starvation is announced once, as sellim_error then holds back further redraws until a new
    // report clears it.
    if (outcome == Blanker::Outcome::NEW_REPORT || (starved && !sellim_error)) {
        publish(blanker->report());
        sellim_error = starved;
        request_redraw(redraw_input_levels);
        wake_screen();
    }
}

} // namespace nivora
