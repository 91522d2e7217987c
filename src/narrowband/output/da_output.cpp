#include "narrowband/output/da_output.h"

#include "core/base/saturate.h"
#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "core/platform/clock.h"
#include "narrowband/baseband/filter.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/fft3/shown_spectrum.h"
#include "narrowband/output/output.h"
#include "streams/daout.h"
#include "streams/network_state.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

/// How many points ahead the resampler's weights are asked for.
constexpr int PREFETCH_POINTS = 2;

// The resampler's sums with eight lanes where the processor has them. AVX2 alone brings no fused products,
// so the sums are those of four lanes to the bit.
#if defined(__x86_64__)
#define NIVORA_WIDE_POINTS 1
bool wide_points() {
    static const bool wide = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return wide;
}
#else
#define NIVORA_WIDE_POINTS 0
bool wide_points() {
    return false;
}
#endif

AudioRouting routing(int pairs) {
    if (pairs == 2)
        return AudioRouting::TWO_SIGNALS;
    if (rx_mode == RX_MODE_FM)
        return AudioRouting::STEREO;
    return std::array{AudioRouting::SAME, AudioRouting::INVERTED, AudioRouting::QUADRATURE}[bg.ch2_phase];
}

AudioLayout layout_for(const AudioFormat& format, const RxOutputSizes& sizes) {
    // The network stream takes the points, and must have them at the full rate.
    const int factor =
        net_sends(NET_SEND_BASEB16) ? 1 : da_upsample_factor(format.rate, sizes.baseband_sampling_speed);
    return {format, factor, routing(sizes.baseb_out_pairs)};
}

/// The AGC's level is half a steady signal's amplitude, so that comes out at twice this.
double agc_target() {
    const double target = 0.18 * da_max_amplitude;
    if (rx_mode != RX_MODE_AM)
        return target;
    return 1.2 * target * (baseb_output_mode == OUTPUT_PLAIN ? 1 : 0.75);
}

std::optional<Limiter> chosen_limiter(AudioRouting routing) {
    const bool clips_only = da_limiter_mode == LIMIT_CLIP_ONLY;
    const bool apart = routing == AudioRouting::TWO_SIGNALS && bg.agc_flag == AGC_TWIN;
    if (routing == AudioRouting::STEREO || ((clips_only || apart) && !baseb_xy_output))
        return {};
    return Limiter(da_max_amplitude,
                   da_limiter_mode == LIMIT_EXPAND ? genparm[GP_AUDIO_EXPANDER_EXPONENT] : 0);
}

/// Live, the squelch's hold time runs on the clock. A recording played at full speed runs ahead of the
/// clock, and so does the tail of one after F3 is released, so there each sample carries the squelch's
/// verdict on its own time since the last signal.
bool squelch_lets_through() {
    return !chain_pace.output_keeps_time || !squelch_usable || bg.squelch_level == 0 ||
           nvr_current_time() - squelch_open_time <= bg.squelch_time + SQUELCH_GRACE;
}

} // namespace

RxOutputSizes rx_output_sizes() {
    return {.baseband_sampling_speed = baseband_sampling_speed, .baseb_out_pairs = baseb_out_pairs};
}

DaOutput::DaOutput(const AudioFormat& format, const RxOutputSizes& sizes, BasebandOutputReader baseband,
                   DaoutRing& daout)
    : baseband_(baseband), daout_(daout), layout_(layout_for(format, sizes)), stage_(layout_),
      resampler_(baseband.ring().index(baseband.position()), baseband.ring().mask()),
      da_resample_ratio(format.rate / double{sizes.baseband_sampling_speed}), pairs_(sizes.baseb_out_pairs),
      agc_parts_(bg.agc_flag), agc_target_amplitude(agc_target()) {}

void DaOutput::follow_settings() {
    const bool open = squelch_lets_through();
    squelch_by_sample_ = !chain_pace.output_keeps_time;
    if (!squelch_by_sample_)
        squelch_open = open;
    gain_ = open ? da_output_gain.load() : 0;
    limiter_ = chosen_limiter(layout_.routing);
    stage_.set_lowpass(da_lowpass_hz);
    if (bfo_in_use())
        stage_.set_bfo(bg.bfo_freq);
    if (ui.tx_enable != 0)
        sidetone_.follow_settings(layout_.rate);
}

/// The AGC only ever turns down: the operator's gain is the most there is.
template <int Pairs>
void DaOutput::find_gains(const BasebandRing& ring, int index, HeldGains& held) const {
    held.index = index;
    const bool muted = squelch_by_sample_ && ring.baseb_squelch_shut[index] != 0;
    for (int pair = 0; pair < Pairs; ++pair) {
        double gain = muted ? 0 : gain_;
        if (agc_parts_ != 0) {
            // With one or two pairs, the part of the pair modulo the parts.
            const int part = agc_parts_ > 1 ? pair : 0;
            const float level = load_relaxed(ring.baseb_agc_level[index * agc_parts_ + part]);
            if (gain * level > agc_target_amplitude)
                gain = agc_target_amplitude / level;
        }
        held.gains[pair] = gain;
    }
}

template <int Pairs, bool Wide>
inline AudioPoint DaOutput::next_point(const BasebandRing& ring, const Resampler& resampler,
                                       HeldGains& held) const {
    // A narrow signal gives several points for each baseband sample, and they share its gains.
    if (const int index = resampler.index(); index != held.index)
        find_gains<Pairs>(ring, index, held);
    AudioPoint point;
    const std::array<std::complex<double>, Pairs> values = resampler.values<Pairs, Wide>(ring.baseb_out);
    for (int pair = 0; pair < Pairs; ++pair)
        point[pair] = held.gains[pair] * values[pair];
    return point;
}

template <bool Wide>
[[gnu::always_inline]] inline DaOutput::PointsMade DaOutput::make_points(const PointRun& run) {
    const BasebandRing& ring = baseband_.ring();
    const int baseband_mask = ring.mask();
    // A copy, so that its position stays in a register.
    Resampler resampler = resampler_;
    HeldGains held;
    PointsMade made{};
    for (int& count = made.count; count < run.most && cw_key_down == run.key_down; ++count) {
        if (((run.baseband_end - resampler.read_index()) & baseband_mask) < run.min_new_samples) {
            made.starved = true;
            break;
        }
        resampler.prefetch_ahead(PREFETCH_POINTS * run.step);
        points_[made.count] = pairs_ == 1 ? next_point<1, Wide>(ring, resampler, held)
                                          : next_point<2, Wide>(ring, resampler, held);
        resampler.advance(run.step);
    }
    resampler_ = resampler;
    return made;
}

DaOutput::PointsMade DaOutput::make_points_narrow(const PointRun& run) {
    return make_points<false>(run);
}

#if NIVORA_WIDE_POINTS
[[gnu::target("avx2")]] DaOutput::PointsMade DaOutput::make_points_wide(const PointRun& run) {
    return make_points<true>(run);
}
#else
DaOutput::PointsMade DaOutput::make_points_wide(const PointRun& run) {
    return make_points<false>(run);
}
#endif

/// The parts go in reverse order, which undoes the conjugation of the baseband.
void DaOutput::send_to_network(const AudioPoint& point) {
    const auto send = [&](double value) {
        network_values_.push_back(
            saturate<std::int16_t>(std::floor(layout_.sample_bytes == 1 ? 256 * value : value)));
    };
    for (int pair = 0; pair < pairs_; ++pair) {
        if (pairs_ == 1 || bfo_in_use())
            send(point[pair].imag());
        send(point[pair].real());
    }
}

void DaOutput::make_da_output() {
    follow_settings();
    const bool to_network = net_sends(NET_SEND_BASEB16);
    const double step = layout_.frames_per_point / da_resample_ratio;
    // With this many samples in hand, one more step cannot pass the newest.
    const int da_min_new_points = static_cast<int>(step) + 2;
    const BasebandRing& ring = baseband_.ring();
    const int baseband_end = playable_baseband_end(baseband_);
    const int baseband_mask = ring.mask();
    const int point_bytes = layout_.point_bytes();

    DaoutRing::Position position = daout_.written();
    // As many points as fit in half the ring, and one more.
    const int room = daout_.room() - daout_.size() / 2;
    for (int wanted = room >= 0 ? room / point_bytes + 1 : 0; wanted > 0;) {
        // A block ends at the end of the ring, and where the key goes up or down.
        const int most = std::min(
            {wanted, std::max((daout_.size() - daout_.index(position)) / point_bytes, 1), BLOCK_POINTS});
        const bool key_down = cw_key_down;
        const PointRun run{most, key_down, baseband_end, da_min_new_points, step};
        const auto [count, starved] = wide_points() ? make_points_wide(run) : make_points_narrow(run);
        const std::span<AudioPoint> points = std::span(points_).first(count);
        const std::span<std::uint8_t> frames =
            daout_.storage().subspan(daout_.index(position), std::size_t(count) * point_bytes);
        // The network takes the points after the low-pass, and the sidetone leaves the points unheard; the
        // low-pass follows them all the same.
        const bool filtered = to_network || key_down;
        if (filtered)
            stage_.lowpass(points);
        if (to_network)
            for (const AudioPoint& point : points)
                send_to_network(point);
        if (key_down)
            for (int n = 0; n < count; ++n)
                stage_.make_sidetone(sidetone_, frames.subspan(std::size_t(n) * point_bytes, point_bytes));
        else
            stage_.make_block_frames(points, limiter_ ? &*limiter_ : nullptr, filtered, frames);
        position += count * point_bytes;
        wanted -= count;
        if (starved)
            break;
    }
    if (squelch_by_sample_)
        squelch_open = ring.baseb_squelch_shut[resampler_.index()] == 0 ? 1 : 0;
    daout_.publish(int(position - daout_.written()));
    const int played = ring.index(baseband_.position());
    baseband_.advance((resampler_.read_index() - played) & baseband_mask);

    if (const float peak = stage_.take_peak(); peak > da_output_peak)
        da_output_peak = peak;
    if (to_network)
        netsend_baseb16_ring.push_values<std::int16_t>(network_values_);
    network_values_.clear();
}

} // namespace nivora
