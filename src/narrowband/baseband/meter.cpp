/*
 * Turns filtered baseband samples into points of the S-meter graph, one for every mg.avgnum
 * samples. The second mixer calls make_meter_points with the end of its new block before that
 * block is published, and the meter's own ring position remembers the samples left over from call
 * to call. In signal-to-noise mode smeter_timf2_pos moves on in step with that position, because
 * init_meter makes one wideband power last as long as one baseband sample.
 */
#include "narrowband/baseband/meter.h"

#include "core/base/saturate.h"
#include "core/memory/memory_block.h"
#include "core/params/cg.h"
#include "core/params/genparm.h"
#include "core/params/mg.h"
#include "core/params/ui.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/redraw.h"
#include "narrowband/baseband/measurements.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/fft3/fft3.h"
#include "narrowband/narrowband_thread.h"
#include "wideband/listening.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"
#include "wideband/rings/timf3.h"
#include "wideband/setup/rx_run.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr double REDRAW_INTERVAL = 0.1; // s
/// Keeps the logarithm of silence finite.
constexpr double LEAST_POWER = 1e-9;
/// Brings the signal-to-noise ratio near 0 dB for noise; the operator's calibration does the rest.
constexpr double SN_SCALE = 20000;

// When a redraw was last requested. Points are made at their full rate; just the drawing is held
// back.
double redraw_time = 0;

// Powers before scaling. Both start at LEAST_POWER, so a silent stretch still has a finite
// logarithm.
struct Reading {
    double peak = LEAST_POWER;
    double sum = LEAST_POWER;
};

Reading read_signal(SampleBlock samples, ComplexRing ring) {
    Reading reading;
    for (int n = 0; n < samples.count; ++n) {
        const double power = std::norm(ring[samples.at(n)]);
        reading.peak = std::max(reading.peak, power);
        reading.sum += power;
    }
    return reading;
}

// Leaves smeter_timf2_pos where it is, so that the sums of both RF channels cover the same
// stretch; make_meter_points moves it on after the point.
double wideband_noise(int intervals, int channel) {
    const int first = smeter_timf2_pos;
    double sum = LEAST_POWER;
    for (int n = 0; n < intervals; ++n)
        sum += load_relaxed(timf2_power[((first + n) & timf2_power_mask) * ui.rx_rf_channels + channel]);
    return sum;
}

/// Keeps the noise readings as far behind the newest as the baseband is, and never ahead of it.
void align_noise_readings(int needed) {
    const int newest = static_cast<int>(rx_run().timf2_intervals.timf2_power_index & timf2_power_mask);
    if (smeter_timf2_pos < 0) {
        const int buffered = saturate(fft3_size * timf3_sampling_speed / timf2_sampling_speed);
        // The mask also brings a negative result back into the ring. With newest 10, mg.avgnum 30,
        // buffered 60 and a mask of 1023, 10 - 120 = -110 becomes 914.
        smeter_timf2_pos = (newest - 4 * (mg.avgnum + buffered) / 3) & timf2_power_mask;
    }
    // The distance is taken round the ring. `needed` covers all points of one call, so the
    // position can move on from point to point without another check.
    if (((newest - smeter_timf2_pos) & timf2_power_mask) < needed)
        smeter_timf2_pos = (newest - needed - 1) & timf2_power_mask;
}

void make_point(SampleBlock samples, double scale, bool against_noise) {
    for (int channel = 0; channel < ui.rx_rf_channels; ++channel) {
        const Reading signal = read_signal(samples, channel == 0 ? baseband.baseb_raw : baseband.baseb_raw2);
        // In bels: a scaled mean power of 1000 gives 3.
        const double mean = std::log10(scale * signal.sum / samples.count);
        double upper = std::log10(scale * signal.peak);
        double lower = mean;
        if (against_noise) {
            const double noise = wideband_noise(samples.count, channel) * fft2_fft1_ratio * fft2_fft1_ratio;
            upper = mean + 0.1 * mg.cal_sn_sigshift;
            // The count over the summed noise is one over the mean noise, so the ratio does not
            // depend on how many samples a point averages.
            lower = mean +
                    std::log10(SN_SCALE * samples.count * rx_run().timf2_intervals.timf2_power_step / noise);
        }
        // The position stays the same until the publish below, so both RF channels go into one
        // item.
        const std::int64_t at = meter_points.written();
        store_relaxed(meter_points.item(at, METER_PEAK)[channel], static_cast<float>(upper));
        store_relaxed(meter_points.item(at, METER_MEAN)[channel], static_cast<float>(lower));
    }
    meter_points.publish(1);
}

} // namespace

float strong_signal_power_correction() {
    const double hz = mix1_freq[0];
    if (!second_fft_enabled() || fft1_back_float || hz < 0)
        return 1;
    const float attenuation =
        load_relaxed(fft1_strong_mask[clamp_to_int(hz / fft1_hz_per_bin, 0, fft1_size - 1)]);
    // The mask acts on amplitude, so the power needs the inverse square: 0.5 gives 4. A zero would
    // divide by zero and counts as no correction.
    return attenuation > 0 ? 1 / (attenuation * attenuation) : 1;
}

void reserve_meter(MemoryBlock& memory) {
    meter_points.reserve(memory, 7247, screen_width, ui.rx_rf_channels, 2);
    meter_points.reader(METER_CHART).set_role(ReaderRole::PEEKS);
    meter_points.rewind();
}

void init_meter() {
    // Wideband samples for each baseband sample: 96000 Hz over 6000 Hz gives 16, and with
    // twice_rf_channels at 2 the step is 2 * 2 * 16 = 64.
    const int decimation = saturate_round(timf2_sampling_speed / baseband_sampling_speed);
    rx_run().timf2_intervals.timf2_power_step = 2 * twice_rf_channels * decimation;
    smeter_timf2_pos = -1;
}

void make_meter_points(std::int64_t end) {
    const int length = mg.avgnum;
    if (length <= 0 || baseband_state != BASEBAND_RUNNING)
        return;
    const auto meter = baseband.reader(BASEB_METER);
    // A meter that has not kept up for a whole ring goes on from the newest samples.
    if (end - meter.position() > baseband.size())
        meter.move_to(end);
    // Whole points only. With 700 samples waiting and a length of 300 this makes 2 points, and the
    // other 100 samples wait for the next call.
    const int points = int(end - meter.position()) / length;
    if (points == 0)
        return;

    const bool against_noise = mg.scale_type == MG_SCALE_SN && second_fft_enabled();
    const double scale = double{baseb_power_scale} * strong_signal_power_correction();
    if (against_noise)
        align_noise_readings(points * length);
    for (int n = 0; n < points; ++n) {
        make_point({baseband.index(meter.position()), length, baseband.mask()}, scale, against_noise);
        meter.advance(length);
        if (against_noise)
            smeter_timf2_pos = (smeter_timf2_pos + length) & timf2_power_mask;
    }

    if (const double now = nvr_current_time();
        cg.meter_graph_on != 0 && now - redraw_time > REDRAW_INTERVAL) {
        redraw_time = now;
        request_redraw(redraw_meter);
    }
}

} // namespace nivora
