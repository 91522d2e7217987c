#include "wideband/timf2/back_transformer.h"

#include "core/base/saturate.h"
#include "dsp/windows.h"
#include "wideband/timf2/fixed_point.h"

#include <cmath>

namespace nivora {
namespace {

std::vector<float> reciprocal_window(const BackTransformer::Setup& setup) {
    constexpr float FIXED_POINT_ONE = 16384;
    if (!setup.fixed_point)
        return make_window_float(WINDOW_RECIPROCAL, setup.size, setup.window_power);
    std::vector<float> window;
    for (const std::int16_t value : make_window_short(WINDOW_RECIPROCAL, setup.size, setup.window_power))
        window.push_back(value / FIXED_POINT_ONE);
    return window;
}

template <int CHANNELS>
int split_bins(std::span<const Complex> bins, std::span<const float> mask, MaskRange usable, bool attenuate,
               std::span<Complex> parts) {
    int weak_bins = 0;
    for (int bin = usable.first; bin <= usable.last; ++bin) {
        const float factor = load_relaxed(mask[bin]);
        const bool weak = factor == BinMask::WEAK;
        const float weight = attenuate && factor > 0 ? factor : 1;
        weak_bins += weak;
        for (int channel = 0; channel < CHANNELS; ++channel) {
            const Complex value = bins[bin * CHANNELS + channel];
            parts[2 * bin * CHANNELS + channel] = weak ? value : Complex();
            parts[(2 * bin + 1) * CHANNELS + channel] = weak ? Complex() : value * weight;
        }
    }
    return weak_bins;
}

} // namespace

BackTransformer::BackTransformer(const Setup& setup, Timf2Ring ring)
    : setup_(setup), ring_(ring), scale_(setup.fixed_point ? 1 : std::ldexp(1.0F, -setup.halvings)),
      fft1_back_window_(reciprocal_window(setup)), work_(setup.size * lanes()) {
    if (setup.fixed_point) {
        fft16_ = Fft16::for_back_transform(setup.size, setup.halvings);
        work16_.resize(work_.size());
    } else {
        fft_ = Fft(setup.size);
    }
}

int BackTransformer::split(std::span<const Complex> bins, std::span<const float> mask, MaskRange usable) {
    std::fill(work_.begin(), work_.begin() + usable.first * lanes(), Complex());
    std::fill(work_.begin() + (usable.last + 1) * lanes(), work_.end(), Complex());
    const bool sixteen_bit = !ring_.is_float();
    const int weak_bins = ring_.channels() == 1 ? split_bins<1>(bins, mask, usable, sixteen_bit, work_)
                                                : split_bins<2>(bins, mask, usable, sixteen_bit, work_);
    if (sixteen_bit)
        for (float& value : as_floats(std::span(work_)))
            value = round_to_16_bits(value);
    return weak_bins;
}

void BackTransformer::measure_peaks(SplitPeaks& peaks) const {
    for (int channel = 0; channel < ring_.channels(); ++channel) {
        raise_peak(peaks.weak[channel], lane_peak(work_, channel, lanes()));
        raise_peak(peaks.strong[channel], lane_peak(work_, ring_.channels() + channel, lanes()));
    }
}

void BackTransformer::write(int point) {
    const int new_points = setup_.size - setup_.interleave_points;
    transform();
    if (setup_.interleave_points == 0) {
        store(point, 0, new_points);
    } else if (setup_.interleave_points == new_points) {
        // Two sine-squared windows, half a transform apart, add up to one.
        add(point, new_points);
        store(point + new_points, new_points, new_points);
    } else {
        undo_window();
        store(point, setup_.interleave_points / 2, new_points);
    }
    ring_.update_power(point, new_points);
}

void BackTransformer::transform() {
    if (!setup_.fixed_point) {
        fft_.forward(work_, lanes());
        return;
    }
    narrow_to_16_bits(work_, work16_);
    fft16_.forward(work16_, lanes());
    widen_from_16_bits(work16_, work_);
}

std::span<const float> BackTransformer::time_points(int first) const {
    return as_floats(std::span(work_).subspan(first * lanes()));
}

void BackTransformer::store(int point, int first, int count) const {
    ring_.for_each_piece(point, count,
                         [&, scale = scale_]<class Sample>(std::span<Sample> out, auto, int done) {
                             const auto in = time_points(first + done);
                             for (std::size_t i = 0; i < out.size(); ++i)
                                 out[i] = to_timf2_sample<Sample>(scale * in[i]);
                         });
}

void BackTransformer::add(int point, int count) const {
    ring_.for_each_piece(point, count,
                         [&, scale = scale_]<class Sample>(std::span<Sample> out, auto, int done) {
                             const auto in = time_points(done);
                             for (std::size_t i = 0; i < out.size(); ++i)
                                 out[i] = to_timf2_sample<Sample>(out[i] + scale * in[i]);
                         });
}

void BackTransformer::undo_window() {
    const int margin = setup_.interleave_points / 2;
    for (int point = margin; point < setup_.size - margin; ++point)
        for (Complex& value : std::span(work_).subspan(point * lanes(), lanes()))
            value *= fft1_back_window_[std::min(point, setup_.size - point)];
}

} // namespace nivora
