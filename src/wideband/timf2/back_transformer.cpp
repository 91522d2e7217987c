/*
 * Separates a spectrum into weak and strong parts, transforms both to the time domain and overlaps
 * them with their neighbours in the timf2 ring. The calls go in the order split, measure_peaks,
 * write, and they share parts_, which holds spectra after the general split and time samples once
 * transformed. One channel in a float ring takes a shorter way, where split already transforms and
 * sets transformed_ so that write does not do it again. How write joins consecutive transforms
 * depends on their overlap: at one half they are added, otherwise the window is divided out and
 * the edges are dropped.
 */
#include "wideband/timf2/back_transformer.h"

#include "core/base/saturate.h"
#include "dsp/vector/part_kernels.h"
#include "dsp/windows.h"
#include "wideband/timf2/fixed_point.h"

#include <cmath>
#include <utility>

namespace nivora {
namespace {

// Both branches give factors on the same scale: the 16-bit table counts 16384 as one, so an entry
// of 24576 becomes 1.5.
std::vector<float> reciprocal_window(const BackTransformer::Setup& setup) {
    constexpr float FIXED_POINT_ONE = 16384;
    if (!setup.fft1_back_mmx)
        return make_window_float(WINDOW_RECIPROCAL, setup.fft1_size, setup.window_power);
    std::vector<float> window;
    for (const std::int16_t value : make_window_short(WINDOW_RECIPROCAL, setup.fft1_size, setup.window_power))
        window.push_back(value / FIXED_POINT_ONE);
    return window;
}

// Clears the bins outside the usable range, whose last bin is included, since the buffer still
// holds the previous contents. Channels alternate within a bin: of two channels, bin 5 of channel
// 1 is at index 11.
void copy_channel(std::span<const Complex> bins, int channel, int channels, MaskRange usable,
                  std::span<Complex> out) {
    std::ranges::fill(out.first(usable.first), Complex());
    std::ranges::fill(out.subspan(usable.last + 1), Complex());
    if (channels == 1)
        std::ranges::copy(bins.subspan(usable.first, usable.size()), out.begin() + usable.first);
    else
        for (int bin = usable.first; bin <= usable.last; ++bin)
            out[bin] = bins[bin * channels + channel];
}

// The table reaches only to the centre and serves both halves by symmetry: of 1024 points, point
// 1000 uses entry 24 and point 512 uses entry 512. It therefore needs size / 2 + 1 entries.
void undo_window(std::span<Complex> points, std::span<const float> reciprocal) {
    for (std::size_t point = 0; point < points.size(); ++point)
        points[point] *= reciprocal[std::min(point, points.size() - point)];
}

/// Puts the parts side by side, from their point `first` on, onto what `out` holds or in its place.
template <int PARTS, bool ADD, class Sample>
void interleave(std::span<const std::vector<Complex>> parts, int first, float scale, std::span<Sample> out) {
    std::array<const float*, PARTS> in;
    for (int part = 0; part < PARTS; ++part)
        in[part] = as_floats(std::span(parts[part]).subspan(first)).data();

    for (std::size_t point = 0; point < out.size() / (2 * PARTS); ++point) {
        std::array<float, 2 * PARTS> values;
        for (int i = 0; i < 2 * PARTS; ++i)
            values[i] = in[i / 2][2 * point + i % 2];
        Sample* const stored = &out[2 * PARTS * point];
        for (int i = 0; i < 2 * PARTS; ++i)
            stored[i] = to_timf2_sample<Sample>(ADD ? stored[i] + scale * values[i] : scale * values[i]);
    }
}

} // namespace

// In 16 bits the halvings are handed to the transform itself, so scale_ stays one; in floats they
// are applied when storing, three halvings giving 0.125. Only the transform that will be used is
// set up.
BackTransformer::BackTransformer(const Setup& setup, Timf2Ring ring)
    : setup_(setup), ring_(ring), scale_(setup.fft1_back_mmx ? 1 : std::ldexp(1.0F, -setup.halvings)),
      fft1_back_window_(reciprocal_window(setup)),
      parts_(2 * ring.channels(), std::vector<Complex>(setup.fft1_size)), weak_weights_(setup.fft1_size),
      strong_weights_(setup.fft1_size) {
    if (setup.fft1_back_mmx) {
        fft16_ = Fft16::for_back_transform(setup.fft1_size, setup.halvings);
        work16_.resize(setup.fft1_size);
    } else {
        fft_ = Fft(setup.fft1_size);
    }
}

int BackTransformer::split(std::span<const Complex> bins, std::span<const float> mask, MaskRange usable,
                           std::optional<int> mask_update) {
    const int channels = ring_.channels();
    const bool sixteen_bit = !ring_.is_float();
    // Anything that needs rounding, attenuation or a second channel has to go through the copies
    // below.
    if (channels == 1 && !sixteen_bit && !setup_.fft1_back_mmx)
        return split_one_channel(bins, mask, usable, mask_update);
    // Every usable bin starts out as weak; the loop over the mask then moves the strong ones
    // across.
    for (int channel = 0; channel < channels; ++channel) {
        copy_channel(bins, channel, channels, usable, parts_[channel]);
        std::ranges::fill(as_floats(std::span(parts_[channels + channel])), 0);
    }

    int weak_bins = usable.size();
    for (int bin = usable.first; bin <= usable.last; ++bin) {
        // Read once, so that the test and the weight agree even if another thread changes the mask
        // meanwhile.
        const float factor = load_relaxed(mask[bin]);
        if (factor == BinMask::WEAK) [[likely]]
            continue;
        --weak_bins;
        // For a 16-bit ring, a strong bin of (400, -80) with factor 0.25 goes over as (100, -20).
        // A factor of zero or less moves it at full size, as does a float ring. The exchange
        // leaves zero behind, so a bin is never in both parts.
        const float weight = sixteen_bit && factor > 0 ? factor : 1;
        for (int channel = 0; channel < channels; ++channel)
            parts_[channels + channel][bin] = weight * std::exchange(parts_[channel][bin], 0);
    }

    // Comes after the weighting, which can leave fractions, so that the peaks and the transform
    // see 16-bit values.
    if (sixteen_bit)
        for (auto& part : parts_)
            for (float& value : as_floats(std::span(part)))
                value = round_to_16_bits(value);
    return weak_bins;
}

// A float ring gives strong bins no weight, so one channel is a selection: the transforms read the bins
// themselves, through a weight of one or zero, and nothing is copied. The mask changes far less often than
// transforms come, so the weights are kept until it does.
int BackTransformer::split_one_channel(std::span<const Complex> bins, std::span<const float> mask,
                                       MaskRange usable, std::optional<int> mask_update) {
    // Without an update number the weights are made afresh on each call. The first call makes them
    // too, because weights_update_ is still empty. An update counted after the caller read its
    // number makes the next call's number differ, so weights made from a half-changed mask are not
    // kept for long.
    if (!mask_update || mask_update != weights_update_ || usable.first != weights_range_.first ||
        usable.last != weights_range_.last) {
        weights_weak_bins_ = make_weights(mask, usable);
        weights_update_ = mask_update;
        weights_range_ = usable;
    }
    const int weak_bins = weights_weak_bins_;

    fft_.forward(bins.first(setup_.fft1_size), weak_weights_, parts_[0]);
    if (weak_bins == usable.size()) // the transform of silence is silence
        std::ranges::fill(parts_[1], Complex());
    else
        fft_.forward(bins.first(setup_.fft1_size), strong_weights_, parts_[1]);
    transformed_ = true;
    return weak_bins;
}

// Returns the number of weak bins. Within the usable range exactly one of a bin's two weights is
// one; outside it both are zero, which keeps those bins out of both transforms.
int BackTransformer::make_weights(std::span<const float> mask, MaskRange usable) {
    for (auto* weights : {&weak_weights_, &strong_weights_}) {
        std::ranges::fill(std::span(*weights).first(usable.first), 0);
        std::ranges::fill(std::span(*weights).subspan(usable.last + 1), 0);
    }
    // The mask is read a piece at a time into the nearest cache, and turned into weights from there.
    constexpr int PIECE = 512;
    std::array<float, PIECE> factors;
    int weak_bins = 0;
    for (int first = usable.first; first <= usable.last; first += PIECE) {
        // The last piece may be shorter: bins 100 to 1200 go as 512, 512 and 77.
        const int count = std::min(PIECE, usable.last + 1 - first);
        // Both weights come from this one copy, so a mask that changes meanwhile cannot put a bin
        // in both parts or in neither.
        for (int bin = 0; bin < count; ++bin)
            factors[bin] = load_relaxed(mask[first + bin]);
        for (int bin = 0; bin < count; ++bin) {
            const bool weak = factors[bin] == BinMask::WEAK;
            weak_weights_[first + bin] = weak ? 1.0F : 0.0F;
            strong_weights_[first + bin] = weak ? 0.0F : 1.0F;
            weak_bins += weak;
        }
    }
    return weak_bins;
}

void BackTransformer::measure_peaks(SplitPeaks& peaks) const {
    if (transformed_) // only 16-bit rings have margins to show
        return;
    // Valid only between split and write, while the parts are still spectra. The strong peaks are
    // those after attenuation.
    for (int channel = 0; channel < ring_.channels(); ++channel) {
        raise_peak(peaks.weak[channel], lane_peak(parts_[channel]));
        raise_peak(peaks.strong[channel], lane_peak(parts_[ring_.channels() + channel]));
    }
}

void BackTransformer::write(int point) {
    const int new_points = setup_.fft1_size - setup_.interleave_points;
    // Clearing the flag here makes the next general split get its transforms.
    if (!std::exchange(transformed_, false))
        for (auto& part : parts_)
            transform(part);

    // If the held half belongs at this point, the sum is stored in one pass. If not, as on the
    // first call, the new first half is added to what the ring holds there.
    if (setup_.interleave_points == new_points && ring_.channels() == 1 && ring_.is_float()) {
        // Two sine-squared windows, half a transform apart, add up to one.
        if (held_point_ == ring_.wrap(point))
            store_joined(point, new_points);
        else
            store<true>(point, 0, new_points, true);
        // Gives the buffers their full size before the first swap, which would otherwise leave
        // parts_ empty for the next split.
        if (held_parts_.empty())
            held_parts_.assign(parts_.size(), std::vector<Complex>(setup_.fft1_size));
        // Keeps the second half without copying. What comes back in parts_ is the older transform,
        // which the next split overwrites completely.
        std::swap(parts_, held_parts_);
        // Wrapped, to compare with the next call's point: in a ring of 4096 points, 3584 + 512
        // gives 0.
        held_point_ = ring_.wrap(point + new_points);
    } else if (setup_.interleave_points == new_points) {
        // The first half completes the points that the previous call left half done, so their
        // power can be computed now. The second half replaces old contents and gets no power until
        // the next call adds its share.
        store<true>(point, 0, new_points, true);
        store<false>(point + new_points, new_points, new_points, false);
    } else {
        // Works on time samples, so it must follow the transforms. With 1024 points and 256
        // shared, points 128 to 895 are kept: half the overlap is dropped at each end, where the
        // reciprocal window is largest. Without overlap the whole transform is stored as it is.
        if (setup_.interleave_points != 0)
            for (auto& part : parts_)
                undo_window(part, fft1_back_window_);
        store<false>(point, setup_.interleave_points / 2, new_points, true);
    }
}

void BackTransformer::transform(std::span<Complex> part) {
    if (!setup_.fft1_back_mmx) {
        fft_.forward(part);
        return;
    }
    // split has already rounded the values for a 16-bit ring, so narrowing them here loses nothing
    // more.
    narrow_to_16_bits(part, work16_);
    fft16_.forward(work16_);
    widen_from_16_bits(work16_, part);
}

void BackTransformer::store_joined(int point, int count) const {
    // A run may come in several pieces, and `done` counts the points before the current one. If
    // 512 points come as 200 and 312, the second piece reads the new parts from 200 and the held
    // ones from 712.
    ring_.for_each_piece(point, count, [&](auto out, auto power, int done) {
        if constexpr (std::is_same_v<decltype(out), std::span<float>>) { // the only ring that holds a half
            const auto from = [&](const std::vector<Complex>& part, int first) {
                return std::span(part).subspan(first + done, power.size());
            };
            interleave_part_sums(from(parts_[0], 0), from(held_parts_[0], count), from(parts_[1], 0),
                                 from(held_parts_[1], count), scale_, out, power);
        }
    });
}

template <bool ADD>
void BackTransformer::store(int point, int first, int count, bool with_power) const {
    ring_.for_each_piece(point, count, [&](auto out, auto power, int done) {
        if constexpr (std::is_same_v<decltype(out), std::span<float>>) {
            if (ring_.channels() == 1) {
                const auto from = [&](const std::vector<Complex>& part) {
                    return std::span(part).subspan(first + done, power.size());
                };
                // This kernel writes samples and power in one pass, hence the early return; an
                // empty span tells it to leave the power out.
                return interleave_parts(from(parts_[0]), from(parts_[1]), scale_, ADD, out,
                                        with_power ? power : std::span<float>());
            }
        }
        if (ring_.channels() == 1)
            interleave<2, ADD>(parts_, first + done, scale_, out);
        else
            interleave<4, ADD>(parts_, first + done, scale_, out);
        // Works from the samples in the ring, so it must follow the interleaving.
        if (with_power)
            ring_.update_power(point + done, static_cast<int>(power.size()));
    });
}

} // namespace nivora
