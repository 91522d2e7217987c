/*
 * Turns resampled baseband points into bytes for the sound card and keeps the state that makes
 * successive calls join up. A point passes an optional low-pass and limiter, is stretched over
 * several frames by a ramp and a smoother, is turned by the BFO unless the routing is plain
 * stereo, then clipped and stored. The constructor picks one templated frame maker for the layout,
 * and the block and single-point calls go through it. Filter states, the previous point, the BFO
 * phase and the peak live in the stage, so points must arrive in playing order.
 */
#include "narrowband/output/audio_stage.h"

#include "core/base/saturate.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace nivora {
namespace {

constexpr int MAX_UPSAMPLE_FACTOR = 32;
constexpr int LOWEST_RATE_TO_HALVE = 16000; // Hz
constexpr double LOWEST_RATIO_TO_HALVE = 5;

// Fractions of the rate of the points.
constexpr double LOWEST_CUTOFF = 0.011;
constexpr double HIGHEST_CUTOFF = 0.25;
// A fraction of the rate of the points, so the constructor divides it by the frames per point to
// get a fraction of the frame rate: with 4 frames per point the smoother is made for 0.0625.
constexpr double SMOOTHER_CUTOFF = 0.25;

} // namespace

// Doubles the factor while the rate of the points is still above both limits, so the result is a
// power of two from 1 to 32. For 48000 Hz output and 1000 Hz baseband it goes 1, 2, 4 and stops,
// as 48000 is not above 4 * 16000. With 5000 Hz baseband it stops at 2, as 48000 is not above 2 *
// 5 * 5000.
int da_upsample_factor(int output_rate, double baseband_rate) {
    int factor = 1;
    while (factor < MAX_UPSAMPLE_FACTOR && output_rate > factor * LOWEST_RATE_TO_HALVE &&
           output_rate > factor * LOWEST_RATIO_TO_HALVE * baseband_rate)
        factor *= 2;
    return factor;
}

// The scale makes the curve meet the ceiling: expm1(exponent) times the scale is the ceiling
// again. With ceiling 32000 and exponent 2, a magnitude of 16000 comes out near 8606. An exponent
// of 0 would divide by zero here, so the scale is then 0, and shape skips the expansion. The
// ceiling itself must not be 0.
Limiter::Limiter(double ceiling, double exponent)
    : ceiling_(ceiling), da_expander_k(exponent / ceiling),
      da_expander_scale(exponent > 0 ? ceiling / std::expm1(exponent) : 0) {}

// The gain of a point depends on that point alone, so a block may be split anywhere without
// changing the result.
void Limiter::apply(std::span<AudioPoint> points) const {
    for (AudioPoint& point : points)
        shape(point);
}

AudioStage::AudioStage(const AudioLayout& format)
    : format_(format), signals_(format.routing == AudioRouting::TWO_SIGNALS ? 2 : 1),
      frame_maker_(frame_maker(format)) {
    for (Path& path : paths_)
        path.smoother = Butterworth<3>(SMOOTHER_CUTOFF / format.frames_per_point);
}

void AudioStage::set_lowpass(double hz) {
    // An unchanged cut-off must not rebuild the filters, since a new filter starts with cleared
    // state and would break the signal's continuity.
    if (std::exchange(lowpass_hz_, hz) == hz)
        return;
    // The filter runs at the rate of the points, not of the frames. At 48000 Hz with 4 frames per
    // point that is 12000 Hz, so 2400 Hz gives 0.2 and the low-pass is on, while 3600 Hz gives 0.3
    // and it is off.
    const double cutoff = hz * format_.frames_per_point / format_.rate;
    da_lowpass_on = cutoff <= HIGHEST_CUTOFF;
    for (Path& path : paths_)
        path.lowpass = Butterworth<5>(std::clamp(cutoff, LOWEST_CUTOFF, HIGHEST_CUTOFF));
}

void AudioStage::set_bfo(double hz) {
    // Only the step changes and the phase is kept, so retuning makes no jump in the audio. Before
    // the first call the step is 1 and the phasor stays at i, whose product with a sample has the
    // sample's real part as its imaginary part.
    bfo_step = std::polar(1.0, 2 * std::numbers::pi * hz / format_.rate);
    // Repeated multiplication lets rounding errors move the magnitude away from 1, which would
    // slowly change the volume.
    bfo_phasor /= std::abs(bfo_phasor);
}

void AudioStage::lowpass(AudioPoint& point) {
    lowpass(std::span(&point, 1));
}

// This advances the same filter state as the block calls do. Points that have been through here
// must be passed on as filtered, or they are filtered twice.
void AudioStage::lowpass(std::span<AudioPoint> points) {
    if (da_lowpass_on)
        for (int signal = 0; signal < signals_; ++signal)
            paths_[signal].lowpass.filter(static_cast<int>(points.size()),
                                          [&](int n) -> std::complex<double>& { return points[n][signal]; });
}

// Neither the low-pass nor the limiter runs here: a caller that wants them applies them to the
// point first.
void AudioStage::make_frames(const AudioPoint& point, std::span<std::uint8_t> frames) {
    make_block_frames(std::span(&point, 1), nullptr, true, frames);
}

void AudioStage::make_block_frames(std::span<const AudioPoint> points, const Limiter* limiter, bool filtered,
                                   std::span<std::uint8_t> frames) {
    (this->*frame_maker_)(points, limiter, da_lowpass_on && !filtered,
                          frames.first(points.size() * format_.point_bytes()).data());
}

/// The points of a block are filtered and limited in one pass. In the next, each point is ramped to from the
/// one before it over its frames, smoothed, turned by the BFO, routed to the channels, clipped and stored.
template <AudioRouting Routing, int SampleBytes, int Channels>
void AudioStage::make_frames_as(std::span<const AudioPoint> points, const Limiter* limiter, bool filter,
                                std::uint8_t* frames) {
    // Agrees with signals_, because the constructor derives both that and the choice of this
    // instance from the same routing.
    constexpr int SIGNALS = Routing == AudioRouting::TWO_SIGNALS ? 2 : 1;
    constexpr std::size_t BLOCK = 128;
    std::array<AudioPoint, BLOCK> block;
    // The input is read-only, so the shaped points go to a fixed buffer on the stack, in parts:
    // 300 points are done as 128, 128 and 44.
    for (std::size_t start = 0; start < points.size(); start += BLOCK) {
        const auto part = points.subspan(start, std::min(BLOCK, points.size() - start));
        const auto shaped = std::span(block).first(part.size());
        // The limiter's work on one point overlaps the low-pass's on the next.
        auto lowpasses = [this]<std::size_t... Signal>(std::index_sequence<Signal...>) {
            return std::array<Butterworth<5>::Running, SIGNALS>{
                Butterworth<5>::Running(paths_[Signal].lowpass)...};
        }
        (std::make_index_sequence<SIGNALS>{});
        for (std::size_t n = 0; n < part.size(); ++n) {
            AudioPoint point = part[n];
            if (filter)
                for (int signal = 0; signal < SIGNALS; ++signal)
                    point[signal] = lowpasses[signal](point[signal]);
            // The limiter comes after the low-pass, so that it measures what will be heard. It
            // takes the larger magnitude of both elements of the point, even when the routing uses
            // only the first.
            if (limiter)
                limiter->shape(point);
            shaped[n] = point;
        }
        // The running filters are copies. Without this the next part would start from the old
        // state.
        if (filter)
            for (int signal = 0; signal < SIGNALS; ++signal)
                lowpasses[signal].keep(paths_[signal].lowpass);
        frames = store_frames<Routing, SampleBytes, Channels>(shaped, frames);
    }
}

// Works on local copies of the smoothers, the previous point, the BFO phasor and the peak, and
// writes them back at the end. An early return added to the loop would lose them.
template <AudioRouting Routing, int SampleBytes, int Channels>
std::uint8_t* AudioStage::store_frames(std::span<const AudioPoint> points, std::uint8_t* frames) {
    constexpr int SIGNALS = Routing == AudioRouting::TWO_SIGNALS ? 2 : 1;
    const double ceiling = max_amplitude(SampleBytes);
    const int frames_per_point = format_.frames_per_point;
    const double ramp_step = 1.0 / frames_per_point;
    // Copied, since a filter made afresh would cost more than a block.
    auto smoothers = [this]<std::size_t... Signal>(std::index_sequence<Signal...>) {
        return std::array<Butterworth<3>::Running, SIGNALS>{
            Butterworth<3>::Running(paths_[Signal].smoother)...};
    }
    (std::make_index_sequence<SIGNALS>{});
    std::array<std::complex<double>, SIGNALS> previous;
    for (int signal = 0; signal < SIGNALS; ++signal)
        previous[signal] = paths_[signal].previous;
    // The products are written out: std::complex would look for NaNs after each.
    double bfo_re = bfo_phasor.real(), bfo_im = bfo_phasor.imag();
    const double step_re = bfo_step.real(), step_im = bfo_step.imag();
    double peak = peak_;

    for (const AudioPoint& point : points) {
        // The ramp starts at the previous point and stops one step short of the new one, which is
        // reached in the first frame of the next point. From 0 to 8 in 4 frames, the smoother is
        // fed 0, 2, 4 and 6. The output is therefore one point late.
        for (int frame = 0; frame < frames_per_point; ++frame) {
            std::array<std::complex<double>, SIGNALS> smoothed;
            for (int signal = 0; signal < SIGNALS; ++signal)
                smoothed[signal] = smoothers[signal](previous[signal] +
                                                     frame * ramp_step * (point[signal] - previous[signal]));
            // Held in a temporary because the next line still needs the old real part. The phasor
            // is turned before it is used, as in make_plain_frames, which must stay in step with
            // this.
            const double turned_re = bfo_re * step_re - bfo_im * step_im;
            bfo_im = bfo_re * step_im + bfo_im * step_re;
            bfo_re = turned_re;
            const auto turned_imag = [&](std::complex<double> value) {
                return value.real() * bfo_im + value.imag() * bfo_re;
            };
            std::array<double, 2> values;
            if constexpr (Routing == AudioRouting::SAME)
                values = {turned_imag(smoothed[0]), turned_imag(smoothed[0])};
            else if constexpr (Routing == AudioRouting::INVERTED)
                values = {turned_imag(smoothed[0]), -turned_imag(smoothed[0])};
            else if constexpr (Routing == AudioRouting::QUADRATURE)
                values = {turned_imag(smoothed[0]),
                          -(smoothed[0].real() * bfo_re - smoothed[0].imag() * bfo_im)};
            else if constexpr (Routing == AudioRouting::STEREO)
                values = {smoothed[0].real(), smoothed[0].imag()};
            else
                values = {turned_imag(smoothed[0]), turned_imag(smoothed[SIGNALS - 1])};
            // As std::clamp, NaN included. The bounds are even, so a value turned upside down needs no work
            // of its own.
            const auto clip = [&](double& value) {
                value = value < -ceiling ? -ceiling : value;
                value = ceiling < value ? ceiling : value;
                // The order of the arguments matters: with NaN as the second, std::max returns the
                // old peak, so a NaN cannot stick in it. The peak is taken after clipping and
                // never exceeds the ceiling.
                peak = std::max(peak, std::abs(value));
            };
            if constexpr (Routing == AudioRouting::SAME || Routing == AudioRouting::INVERTED) {
                clip(values[0]);
                values[1] = Routing == AudioRouting::SAME ? values[0] : -values[0];
            } else {
                clip(values[0]);
                clip(values[1]);
            }
            for (int channel = 0; channel < Channels; ++channel) {
                // Within the clipping level, all that saturate would do is to turn NaN into 0.
                const double value = values[channel];
                // Converting NaN to int is undefined, hence the comparison of the value with
                // itself. The conversion drops the fraction, rounding towards zero.
                const int sample = value == value ? static_cast<int>(value) : 0;
                // One-byte samples are unsigned around 128, so -126 is stored as 2 and 126 as 254.
                // Two-byte samples go low byte first: -32000 becomes 0x00, 0x83.
                if constexpr (SampleBytes == 1) {
                    *frames++ = static_cast<std::uint8_t>(sample + 128);
                } else {
                    *frames++ = static_cast<std::uint8_t>(sample);
                    *frames++ = static_cast<std::uint8_t>(sample >> 8);
                }
            }
        }
        for (int signal = 0; signal < SIGNALS; ++signal)
            previous[signal] = point[signal];
    }

    // The next call carries on from here. If any of this were dropped, the ramp, the smoother or
    // the BFO would jump between calls.
    for (int signal = 0; signal < SIGNALS; ++signal) {
        smoothers[signal].keep(paths_[signal].smoother);
        paths_[signal].previous = previous[signal];
    }
    bfo_phasor = {bfo_re, bfo_im};
    peak_ = peak;
    return frames;
}

// Uses and updates the same members as the fast path, so calls to either may follow one another. A
// change to the order of the steps in one has to be made in the other too.
void AudioStage::make_plain_frames(std::span<const AudioPoint> points, const Limiter* limiter, bool filtered,
                                   std::span<std::uint8_t> frames) {
    const double ceiling = max_amplitude(format_.sample_bytes);
    const double ramp_step = 1.0 / format_.frames_per_point;
    std::uint8_t* frame = frames.first(points.size() * format_.point_bytes()).data();
    for (AudioPoint point : points) {
        if (da_lowpass_on && !filtered)
            for (int signal = 0; signal < signals_; ++signal)
                point[signal] = paths_[signal].lowpass(point[signal]);
        if (limiter)
            limiter->apply(point);
        for (int step = 0; step < format_.frames_per_point; ++step) {
            std::array<std::complex<double>, 2> smoothed;
            for (int signal = 0; signal < signals_; ++signal) {
                Path& path = paths_[signal];
                smoothed[signal] =
                    path.smoother(path.previous + step * ramp_step * (point[signal] - path.previous));
            }
            const std::complex<double> bfo = bfo_phasor *= bfo_step;
            const std::complex<double> audio = smoothed[0] * bfo;
            std::array<double, 2> values{};
            switch (format_.routing) {
            case AudioRouting::SAME: values = {audio.imag(), audio.imag()}; break;
            case AudioRouting::INVERTED: values = {audio.imag(), -audio.imag()}; break;
            case AudioRouting::QUADRATURE: values = {audio.imag(), -audio.real()}; break;
            case AudioRouting::STEREO: values = {smoothed[0].real(), smoothed[0].imag()}; break;
            case AudioRouting::TWO_SIGNALS: values = {audio.imag(), (smoothed[1] * bfo).imag()}; break;
            }
            for (double& value : values) {
                value = std::clamp(value, -ceiling, ceiling);
                peak_ = std::max(peak_, std::abs(value));
            }
            store(frame, values);
            frame += format_.frame_bytes();
        }
        for (int signal = 0; signal < signals_; ++signal)
            paths_[signal].previous = point[signal];
    }
}

// Turns the run-time layout into template arguments. A sample size other than 1 is taken as two
// bytes, and a channel count other than 2 as one channel.
AudioStage::FrameMaker AudioStage::frame_maker(const AudioLayout& format) {
    const auto for_routing = [&]<AudioRouting Routing>() -> FrameMaker {
        const bool two_channels = format.channels == 2;
        if (format.sample_bytes == 1)
            return two_channels ? &AudioStage::make_frames_as<Routing, 1, 2>
                                : &AudioStage::make_frames_as<Routing, 1, 1>;
        return two_channels ? &AudioStage::make_frames_as<Routing, 2, 2>
                            : &AudioStage::make_frames_as<Routing, 2, 1>;
    };
    switch (format.routing) {
    case AudioRouting::SAME: return for_routing.operator()<AudioRouting::SAME>();
    case AudioRouting::INVERTED: return for_routing.operator()<AudioRouting::INVERTED>();
    case AudioRouting::QUADRATURE: return for_routing.operator()<AudioRouting::QUADRATURE>();
    case AudioRouting::STEREO: return for_routing.operator()<AudioRouting::STEREO>();
    case AudioRouting::TWO_SIGNALS: break;
    }
    return for_routing.operator()<AudioRouting::TWO_SIGNALS>();
}

// Fills the frames of one point and draws one sidetone value per frame. A value of 1000 becomes
// 126 or 32766. The low-pass, limiter, BFO and peak are not involved, so take_peak does not see
// the sidetone.
void AudioStage::make_sidetone(Sidetone& sidetone, std::span<std::uint8_t> frames) const {
    const double thousandth = format_.sample_bytes == 1 ? 0.126 : 32.766;
    for (int frame = 0; frame < format_.frames_per_point; ++frame) {
        const double value = thousandth * sidetone.next();
        store(&frames[frame * format_.frame_bytes()], {value, value});
    }
}

// Reading resets the peak, so a second reader would miss what the first has taken.
float AudioStage::take_peak() {
    return static_cast<float>(std::exchange(peak_, 0));
}

// Saturation is to 16 bits whatever the sample size. For one-byte samples the caller must already
// have kept the values within range, since 200 + 128 would wrap to 72.
void AudioStage::store(std::uint8_t* frame, std::array<double, 2> values) const {
    for (int channel = 0; channel < format_.channels; ++channel) {
        const int sample = saturate<std::int16_t>(values[channel]);
        if (format_.sample_bytes == 1) {
            *frame++ = static_cast<std::uint8_t>(sample + 128);
        } else {
            *frame++ = static_cast<std::uint8_t>(sample);
            *frame++ = static_cast<std::uint8_t>(sample >> 8);
        }
    }
}

} // namespace nivora
