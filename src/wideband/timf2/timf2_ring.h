#pragma once

#include "dsp/complex.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace nivora {

/// A view of timf2 and of its weak signal's power, in floats or in 16 bits. Any integer names a point, taken
/// modulo the ring, so a stage can work on a stretch without thinking of the wrap.
class Timf2Ring {
public:
    Timf2Ring(std::span<float> values, std::span<float> power, int channels)
        : floats_(values), float_power_(power), channels_(channels), points_(points_in(values.size())) {}
    Timf2Ring(std::span<std::int16_t> values, std::span<std::int32_t> power, int channels)
        : shorts_(values), short_power_(power), channels_(channels), points_(points_in(values.size())) {}

    /// The ring of the present run.
    static Timf2Ring current();

    bool is_float() const { return !floats_.empty(); }
    int channels() const { return channels_; }
    int points() const { return points_; }
    int point_values() const { return 4 * channels_; }
    int wrap(int point) const { return point & (points_ - 1); }

    Complex weak(int point, int channel) const { return pair_at(index(point) + 2 * channel); }
    Complex strong(int point, int channel) const { return pair_at(index(point) + 2 * (channels_ + channel)); }
    /// Of the weak signal: the sum over the channels, but in 16 bits their mean.
    float power(int point) const {
        return is_float() ? float_power_[wrap(point)] : static_cast<float>(short_power_[wrap(point)]);
    }

    /// The first point from `first` up to `end` whose power exceeds `limit`, or else `end`.
    int find_power_above(int first, int end, float limit) const;

    /// Stores a weak value, saturating in 16 bits. update_power must follow.
    void set_weak(int point, int channel, Complex value) const;
    void update_power(int first, int count) const;
    /// Silences the weak signal.
    void blank(int first, int count) const;

    /// The values of a stretch that does not wrap, in a float ring; else nothing.
    std::span<float> unbroken_floats(int first, int count) const {
        const int start = wrap(first);
        if (!is_float() || start + count > points_)
            return {};
        return floats_.subspan(index(start), static_cast<std::size_t>(count) * point_values());
    }

    /// Calls `work(values, power, done)` for each unbroken piece of a stretch, with spans of the ring's own
    /// types and the number of points that came before the piece.
    template <class Work>
    void for_each_piece(int first, int count, Work work) const {
        for (int done = 0; done < count;) {
            const int start = wrap(first + done);
            const int length = std::min(count - done, points_ - start);
            if (is_float())
                work(floats_.subspan(index(start), length * point_values()),
                     float_power_.subspan(start, length), done);
            else
                work(shorts_.subspan(index(start), length * point_values()),
                     short_power_.subspan(start, length), done);
            done += length;
        }
    }

private:
    int points_in(std::size_t values) const { return static_cast<int>(values) / point_values(); }
    int index(int point) const { return wrap(point) * point_values(); }
    Complex pair_at(int index) const {
        return is_float() ? Complex(floats_[index], floats_[index + 1])
                          : Complex(shorts_[index], shorts_[index + 1]);
    }

    std::span<float> floats_;
    std::span<float> float_power_;
    std::span<std::int16_t> shorts_;
    std::span<std::int32_t> short_power_;
    int channels_;
    int points_;
};

/// A value as timf2 stores it: unchanged, or cut towards zero and held within 16 bits.
template <class Sample>
Sample to_timf2_sample(float value) {
    if constexpr (std::is_same_v<Sample, float>)
        return value;
    else
        return static_cast<Sample>(std::min(32767.0F, std::max(-32768.0F, value)));
}

} // namespace nivora
