/*
 * Moves a band of spectrum bins to zero frequency, transforms it back and joins the result to the
 * points already in a ring. For each transform the order is tune, load, emit: tune settles the
 * centre bin and the phases, load fills the work area, and emit transforms it in place and
 * advances the phase. The last points stay in the ring unturned until the next emit, which turns
 * them at the frequency known by then.
 */
#include "narrowband/mixer/channel_mixer.h"

#include "narrowband/mixer/overlap_join.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace nivora {
namespace {

constexpr double TURN = 2 * std::numbers::pi;

/// phasors[k] = the unit phasor of phase + k x step. Each phasor is the one CHAINS places before it, turned
/// by CHAINS steps, so that the processor works on CHAINS products side by side.
void make_phasors(double phase, double step, std::span<Complex> phasors) {
    constexpr int CHAINS = 4;
    const ComplexDouble advance = std::polar(1.0, step);
    std::array<ComplexDouble, CHAINS> chain;
    chain[0] = std::polar(1.0, phase);
    for (int c = 1; c < CHAINS; ++c)
        chain[c] = chain[c - 1] * advance;
    const ComplexDouble twice = advance * advance;
    const ComplexDouble leap = twice * twice;
    const int count = static_cast<int>(phasors.size());
    int k = 0;
    for (; k + CHAINS <= count; k += CHAINS) {
        for (int c = 0; c < CHAINS; ++c) {
            phasors[k + c] = Complex(chain[c]);
            chain[c] *= leap;
        }
    }
    // The chains already hold the next phasors: of 10, eight come from the loop above and two from
    // chains 0 and 1.
    for (int c = 0; k < count; ++k, ++c)
        phasors[k] = Complex(chain[c]);
}

/// Weighs the bins of the passband into the work area, for `CHANNELS` values a bin.
template <int CHANNELS, class Value>
void load_bins(const Value* spectrum, const float* taper, Complex* work, int centre, int begin, int end,
               int size, int channels) {
    const int half = size / 2;
    for (int bin = begin; bin < end; ++bin) {
        const int offset = bin - centre;
        // With a size of 8, offsets -4, 3 and 0 take taper entries 0, 1 and 3; the centre shares
        // its entry with both neighbours.
        const float weight = taper[half - std::max(std::abs(offset), 1)];
        const Value* values = spectrum + 2 * channels * bin;
        // Negative offsets wrap to the upper half, -1 to point 7 of 8, which requires a size that
        // is a power of two.
        Complex* point = work + (offset & (size - 1)) * channels;
        for (int channel = 0; channel < (CHANNELS > 0 ? CHANNELS : channels); ++channel, values += 2)
            point[channel] = weight * Complex(values[0], values[1]);
    }
}

} // namespace

// The descriptor and the taper are referred to, not copied, so both must outlive the mixer and
// stay where they are.
ChannelMixer::ChannelMixer(FftDescriptor& stream, std::span<const float> taper, int rf_channels)
    : stream_(&stream), taper_(taper), channels_(rf_channels), work_(stream.size * rf_channels) {}

void ChannelMixer::tune(double bins, bool jumped) {
    const int size = stream_->size;
    const int nearest = static_cast<int>(bins + 0.5);
    phase_step_ = TURN * (bins - nearest) / size;
    // Emit left the phase at the first point of the stored tail, so it is saved before the hop is
    // added. That hop still belongs to the previous centre bin; the new bin's hop is for the next
    // call.
    old_phase_ = phase_;
    phase_ = std::remainder(phase_ + hop_phase_, TURN);
    // The remainder is taken in 64-bit integers, which drops whole turns exactly: bin 101, 32 new
    // points and size 64 leave 32, half a turn.
    hop_phase_ = TURN * static_cast<double>(std::int64_t{nearest} * stream_->new_points % size) / size;
    old_bin_ = jumped ? nearest : bin_;
    bin_ = nearest;
}

template <class Value>
void ChannelMixer::load(std::span<const Value> spectrum, int first, int last) {
    const int size = stream_->size;
    const int half = size / 2;
    // The work area still holds the last transform, and bins cut off by the limits below are not
    // written.
    std::ranges::fill(work_, Complex{});
    const int begin = std::max(bin_ - half, first);
    const int end = std::min(bin_ + half, last);
    const Value* const values = spectrum.data();
    if (channels_ == 1)
        load_bins<1>(values, taper_.data(), work_.data(), bin_, begin, end, size, 1);
    else
        load_bins<0>(values, taper_.data(), work_.data(), bin_, begin, end, size, channels_);
}

// The template's body is visible only here, so another type of spectrum value needs its own line.
template void ChannelMixer::load(std::span<const float>, int, int);
template void ChannelMixer::load(std::span<const std::int16_t>, int, int);

void ChannelMixer::emit(std::span<Complex> ring, int position) {
    stream_->fft.forward(work_, channels_);

    const Overlap overlap = overlap_of(*stream_);
    // Wrapping with a mask requires a ring length that is a power of two.
    const int mask = static_cast<int>(ring.size()) - 1;
    // The tail was cut out around the old bin, so it is that much farther from the frequency.
    const double tail_step = phase_step_ + TURN * (bin_ - old_bin_) / stream_->size;
    phasors_.resize(overlap.tail + stream_->new_points);
    const std::span<Complex> tail_turns = std::span(phasors_).first(overlap.tail);
    const std::span<Complex> new_turns = std::span(phasors_).subspan(overlap.tail);
    make_phasors(old_phase_, tail_step, tail_turns);
    make_phasors(phase_, phase_step_, new_turns);
    for (int channel = 0; channel < channels_; ++channel) {
        const auto point = [&](int n) -> Complex& { return work_[n * channels_ + channel]; };
        const auto output = [&](int k) -> Complex& {
            return ring[(position + k * channels_ + channel) & mask];
        };
        // Both parts must be turned before the join, so that they meet at the same frequency and
        // phase.
        for (int k = 0; k < overlap.tail; ++k)
            output(k) *= tail_turns[k];
        for (int k = 0; k < stream_->new_points; ++k)
            point(overlap.first + k) *= new_turns[k];
        join_transform(*stream_, point, output);
    }
    // Now the phase is that of the first point after the new ones, where the next tail begins.
    phase_ += stream_->new_points * phase_step_;
}

} // namespace nivora
