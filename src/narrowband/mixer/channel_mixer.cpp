#include "narrowband/mixer/channel_mixer.h"

#include "narrowband/mixer/overlap_join.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace nivora {
namespace {

constexpr double TURN = 2 * std::numbers::pi;

/// Turns point k of `count` by phase + k x step.
void turn(int count, double phase, double step, auto point) {
    ComplexDouble phasor = std::polar(1.0, phase);
    const ComplexDouble advance = std::polar(1.0, step);
    for (int k = 0; k < count; ++k, phasor *= advance)
        point(k) *= Complex(phasor);
}

} // namespace

ChannelMixer::ChannelMixer(FftDescriptor& stream, std::span<const float> taper, int rf_channels)
    : stream_(&stream), taper_(taper), channels_(rf_channels), work_(stream.size * rf_channels) {}

void ChannelMixer::tune(double bins, bool jumped) {
    const int size = stream_->size;
    const int nearest = static_cast<int>(bins + 0.5);
    phase_step_ = TURN * (bins - nearest) / size;
    old_phase_ = phase_;
    phase_ = std::remainder(phase_ + hop_phase_, TURN);
    hop_phase_ = TURN * static_cast<double>(std::int64_t{nearest} * stream_->new_points % size) / size;
    old_bin_ = jumped ? nearest : bin_;
    bin_ = nearest;
}

template <class Value>
void ChannelMixer::load(std::span<const Value> spectrum, int first, int last) {
    const int size = stream_->size;
    const int half = size / 2;
    std::ranges::fill(work_, Complex{});
    for (int bin = std::max(bin_ - half, first); bin < std::min(bin_ + half, last); ++bin) {
        const int offset = bin - bin_;
        const float weight = taper_[half - std::max(std::abs(offset), 1)];
        const Value* values = &spectrum[2 * channels_ * bin];
        Complex* point = &work_[(offset & (size - 1)) * channels_];
        for (int channel = 0; channel < channels_; ++channel, values += 2)
            point[channel] = weight * Complex(values[0], values[1]);
    }
}

template void ChannelMixer::load(std::span<const float>, int, int);
template void ChannelMixer::load(std::span<const std::int16_t>, int, int);

void ChannelMixer::emit(std::span<Complex> ring, int position) {
    stream_->fft.forward(work_, channels_);

    const Overlap overlap = overlap_of(*stream_);
    const int mask = static_cast<int>(ring.size()) - 1;
    // The tail was cut out around the old bin, so it is that much farther from the frequency.
    const double tail_step = phase_step_ + TURN * (bin_ - old_bin_) / stream_->size;
    for (int channel = 0; channel < channels_; ++channel) {
        const auto point = [&](int n) -> Complex& { return work_[n * channels_ + channel]; };
        const auto output = [&](int k) -> Complex& {
            return ring[(position + k * channels_ + channel) & mask];
        };
        turn(overlap.tail, old_phase_, tail_step, output);
        turn(stream_->new_points, phase_, phase_step_,
             [&](int k) -> Complex& { return point(overlap.first + k); });
        join_transform(*stream_, point, output);
    }
    phase_ += stream_->new_points * phase_step_;
}

} // namespace nivora
