#pragma once

#include "narrowband/output/butterworth.h"
#include "streams/recording/audio_recorder.h"
#include "streams/tx_keying.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <span>

namespace nivora {

/// One instant of the baseband output: one or two complex signals, in units of the output samples.
using AudioPoint = std::array<std::complex<double>, 2>;

/// What the sound card's channels carry.
enum class AudioRouting {
    SAME,       ///< the first signal, through the BFO, on every channel
    INVERTED,   ///< likewise, but upside down on the second
    QUADRATURE, ///< likewise, but a quarter of a turn later on the second
    STEREO,     ///< no BFO: the real part on the first channel, the imaginary part on the second
    TWO_SIGNALS ///< one signal on each channel, both through the BFO
};

struct AudioLayout : AudioFormat {
    int frames_per_point = 1;
    AudioRouting routing = AudioRouting::SAME;

    int frame_bytes() const { return channels * sample_bytes; }
    int point_bytes() const { return frames_per_point * frame_bytes(); }
};

/// The largest sample that is sent to a device with this sample size.
constexpr float max_amplitude(int sample_bytes) {
    return sample_bytes == 1 ? 126 : 32000;
}

/// A narrow signal is resampled to a fraction of the output rate and then stretched by this factor,
/// which saves work and keeps the low-pass away from cut-offs that it cannot reach.
int da_upsample_factor(int output_rate, double baseband_rate);

/// Shapes the magnitude of a signal and leaves its phase alone, so that overload makes no harmonics.
class Limiter {
public:
    /// Above 0, `exponent` expands: weak signals are lowered, while `ceiling` stays where it is.
    Limiter(double ceiling, double exponent);
    void apply(AudioPoint& point) const { shape(point); }
    void apply(std::span<AudioPoint> points) const;

    /// As apply, inline, so that a loop over points can overlap its work with other work.
    void shape(AudioPoint& point) const {
        const double magnitude = std::sqrt(std::max(std::norm(point[0]), std::norm(point[1])));
        double shaped = std::min(magnitude, ceiling_);
        if (da_expander_k > 0)
            shaped = std::expm1(shaped * da_expander_k) * da_expander_scale;
        const double gain = magnitude > MUTED_MAGNITUDE ? shaped / magnitude : 0;
        for (auto& signal : point)
            signal *= gain;
    }

private:
    /// A point this small would only toggle the last bit.
    static constexpr double MUTED_MAGNITUDE = 0.5;

    double ceiling_;
    double da_expander_k;
    double da_expander_scale;
};

/// From resampled baseband points to frames in the sound card's format.
class AudioStage {
public:
    explicit AudioStage(const AudioLayout& format);

    /// The cut-off of the low-pass that removes what the resampler lets through beside the passband.
    void set_lowpass(double hz);
    /// Until this is called there is no BFO, and the real part is played as it is.
    void set_bfo(double hz);

    void lowpass(AudioPoint& point);
    void lowpass(std::span<AudioPoint> points);
    /// Each of these writes point_bytes for each point.
    void make_frames(const AudioPoint& point, std::span<std::uint8_t> frames);
    /// The low-pass (unless the points have been `filtered` already), the limiter (if there is one) and the
    /// frames, in one pass over the points, so that the work on one point overlaps that on the next.
    void make_block_frames(std::span<const AudioPoint> points, const Limiter* limiter, bool filtered,
                           std::span<std::uint8_t> frames);
    /// The plain twin of make_block_frames: the same frames, point by point, with no state in registers.
    void make_plain_frames(std::span<const AudioPoint> points, const Limiter* limiter, bool filtered,
                           std::span<std::uint8_t> frames);
    void make_sidetone(Sidetone& sidetone, std::span<std::uint8_t> frames) const;

    /// The largest amplitude since the last call.
    float take_peak();

private:
    struct Path {
        Butterworth<5> lowpass;
        Butterworth<3> smoother;
        std::complex<double> previous;
    };

    /// Frames for a block of points, made for one layout so that the loop holds its state in registers.
    using FrameMaker = void (AudioStage::*)(std::span<const AudioPoint>, const Limiter*, bool, std::uint8_t*);
    template <AudioRouting Routing, int SampleBytes, int Channels>
    void make_frames_as(std::span<const AudioPoint> points, const Limiter* limiter, bool filter,
                        std::uint8_t* frames);
    static FrameMaker frame_maker(const AudioLayout& format);
    /// Returns the end of the frames written.
    template <AudioRouting Routing, int SampleBytes, int Channels>
    std::uint8_t* store_frames(std::span<const AudioPoint> points, std::uint8_t* frames);

    void store(std::uint8_t* frame, std::array<double, 2> values) const;

    AudioLayout format_;
    int signals_;
    FrameMaker frame_maker_;
    std::array<Path, 2> paths_;
    double lowpass_hz_ = 0;
    bool da_lowpass_on = false;
    std::complex<double> bfo_phasor{0, 1};
    std::complex<double> bfo_step = 1;
    double peak_ = 0;
};

} // namespace nivora
