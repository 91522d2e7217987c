#include "wideband/first_fft/segment_transform.h"

#include <algorithm>

namespace nivora {
namespace {

template <class Sample>
std::span<const Sample> samples_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const Sample*>(bytes.data()), bytes.size() / sizeof(Sample)};
}

} // namespace

SegmentTransform::SegmentTransform(RingFormat format, int bins, std::span<const float> window)
    : format_(format) {
    if (format.dword)
        dword_copy_.resize(2 * bins);
    else
        short_copy_.resize(2 * bins);

    if (!format.iq) {
        real_fft_ = RealFft(2 * bins, window);
        return;
    }
    iq_fft_ = make_fft_engine(bins);
    // Turning the sign of every other point moves zero frequency to the middle at no cost.
    iq_weights_.assign(window.begin(), window.end());
    for (int t = 1; t < bins; t += 2)
        iq_weights_[t] = -iq_weights_[t];
}

void SegmentTransform::operator()(std::span<const std::uint8_t> ring, int first_frame, int channel,
                                  std::span<Complex> out) {
    if (format_.dword)
        transform(samples_of<std::int32_t>(ring), first_frame, channel, dword_copy_, out);
    else
        transform(samples_of<std::int16_t>(ring), first_frame, channel, short_copy_, out);
}

template <class Sample>
void SegmentTransform::transform(std::span<const Sample> ring, int first_frame, int channel,
                                 std::vector<Sample>& copy, std::span<Complex> out) {
    const std::span<const Sample> samples = segment(ring, first_frame, channel, copy);
    if (format_.iq)
        iq_fft_->transform(samples, {iq_weights_, iq_weights_}, FftForm::CONJUGATED, out);
    else
        real_fft_.forward(samples, out);
}

/// The channel's samples in one piece: in the ring itself when they lie so, as they mostly do.
template <class Sample>
std::span<const Sample> SegmentTransform::segment(std::span<const Sample> ring, int first_frame, int channel,
                                                  std::vector<Sample>& copy) const {
    const int count = static_cast<int>(copy.size());
    const int mask = static_cast<int>(ring.size()) - 1;
    const int frame = format_.frame_samples();
    const int start = (first_frame * frame + channel * format_.channel_samples()) & mask;
    if (format_.rx_rf_channels == 1 && format_.sample_shift == 0 && start + count <= std::ssize(ring))
        return ring.subspan(start, count);

    // The two samples of a pair are I and Q, or two real ones in a row. A shift reaches back, never ahead.
    const int first = start - std::max(format_.sample_shift, 0) * frame;
    const int second = format_.iq ? start + 1 + std::min(format_.sample_shift, 0) * frame : start + frame;
    const int step = 2 * format_.rx_rf_channels;
    for (int pair = 0; pair < count / 2; ++pair) {
        copy[2 * pair] = ring[(first + pair * step) & mask];
        copy[2 * pair + 1] = ring[(second + pair * step) & mask];
    }
    return copy;
}

} // namespace nivora
