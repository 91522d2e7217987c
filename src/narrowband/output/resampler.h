#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <span>
#include <type_traits>

namespace nivora {

/// Reads a ring at fractional positions through a windowed sinc of 32 points. A wide filter leaves the
/// baseband little room above its passband: up to 0.425 of the rate may be wanted, and this passes that
/// within 0.05 dB, where four-point interpolation loses 4 dB, and leaves its images, a rate and more away,
/// at least 65 dB down (measured on tones over that band; the worst, at 0.4125 of the rate, 66 dB down). At
/// whole positions it gives the samples as they are. The weights come from a table of rows a 256th of a
/// sample apart, on a straight line between two rows; a playback at an even ratio of rates, whose steps are a
/// power of two's fraction of a sample, lies on the rows themselves and reads one row for each point.
class Resampler {
public:
    static constexpr int TAPS = 32;

    /// Starts so that `read_index` is the newest sample of the first point.
    Resampler(int read_index, int mask)
        : position_(std::uint64_t((read_index - LOOK_AHEAD) & mask) << FRACTION_BITS),
          wrap_((std::uint64_t(mask) << FRACTION_BITS) | FRACTION), mask_(mask), table_(&kernel_table()) {}

    /// The sample at or just before the position.
    int index() const { return static_cast<int>(position_ >> FRACTION_BITS); }
    /// How far past that sample the position lies, in samples.
    double fraction() const { return double(position_ & FRACTION) / ONE_SAMPLE; }
    /// The newest sample that values() needs.
    int read_index() const { return (index() + LOOK_AHEAD) & mask_; }

    /// The weights for the present position, oldest sample first.
    struct Stencil {
        int first; ///< ring index of the oldest sample, before masking
        std::array<float, TAPS> weights;
    };
    /// The weights one at a time, between two stored rows, or those of a row that the position lies on.
    Stencil plain_stencil() const {
        const Row row = row_at();
        const std::array<float, TAPS>& before = (*table_)[row.row];
        const std::array<float, TAPS>& after = (*table_)[row.row + 1];
        Stencil stencil{.first = row.first, .weights = {}};
        for (int tap = 0; tap < TAPS; ++tap)
            stencil.weights[tap] =
                row.beyond == 0 ? before[tap] : before[tap] + row.beyond * (after[tap] - before[tap]);
        return stencil;
    }

    /// One of `signals` interleaved signals at the position that `stencil` was made for, a tap at a time.
    std::complex<double> plain_value(const Stencil& stencil, std::span<const std::complex<float>> ring,
                                     int signals, int signal) const {
        // The products of each tap modulo 4, by column, summed in a tree three additions deep rather than one
        // after the other, so that the additions need not wait for one another. Floats hold the sums to a
        // tenth of the last bit of a 16-bit sample.
        std::array<std::array<float, COLUMNS>, LANES> re, im;
        const int first = stencil.first & mask_;
        for (int tap = 0; tap < TAPS; ++tap) {
            const std::complex<float> sample = ring[((first + tap) & mask_) * signals + signal];
            re[tap % LANES][tap / LANES] = stencil.weights[tap] * sample.real();
            im[tap % LANES][tap / LANES] = stencil.weights[tap] * sample.imag();
        }
        const auto total = [](const std::array<std::array<float, COLUMNS>, LANES>& parts) {
            return (column_sum(parts[0]) + column_sum(parts[1])) +
                   (column_sum(parts[2]) + column_sum(parts[3]));
        };
        return {total(re), total(im)};
    }

    /// Each of `Signals` interleaved signals at the present position: the weights of plain_stencil() and the
    /// sums of plain_value(), four taps at a time, each sum kept in its own lane and added in the same order.
    /// `Wide` takes eight lanes, for a caller built for AVX2; the sums stay in the same lanes as with four.
    template <int Signals, bool Wide = false>
    [[gnu::always_inline]] std::array<std::complex<double>, Signals>
    values(std::span<const std::complex<float>> ring) const {
        static_assert(Signals == 1 || Signals == 2);
        const Row row = row_at();
        std::array<std::complex<double>, Signals> result;
        const int first = row.first & mask_;
        if (first + TAPS > mask_ + 1) {
            const Stencil stencil = plain_stencil();
            for (int signal = 0; signal < Signals; ++signal)
                result[signal] = plain_value(stencil, ring, Signals, signal);
            return result;
        }
        const float* const before = (*table_)[row.row].data();
        const float* const after = (*table_)[row.row + 1].data();
        const float* const samples = reinterpret_cast<const float*>(ring.data()) + 2 * Signals * first;
        // On a row itself, as every point is when the steps are a power of two's fraction of a sample, the
        // straight line between rows would give that row to the bit.
        if (row.beyond == 0)
            return weighted_sums<Signals, Wide, true>(samples, before, after, Lanes<Wide>{});
        return weighted_sums<Signals, Wide, false>(samples, before, after, broadcast<Wide>(row.beyond));
    }

    /// Asks for the rows of weights that the position `samples` ahead will read. Between the blocks of
    /// output the other stages take the caches, and a row read from memory costs more than its sums.
    void prefetch_ahead(double samples) const {
        const int row = row_of(position_ + fixed(samples));
        const char* const start = reinterpret_cast<const char*>((*table_)[row].data());
        for (int line = 0; line < ROWS_LINES; ++line)
            __builtin_prefetch(start + CACHE_LINE * line);
    }

    void advance(double samples) { position_ = (position_ + fixed(samples)) & wrap_; }

private:
    using Floats = float __attribute__((vector_size(16)));
    static constexpr int LANES = 4;
    static_assert(TAPS % LANES == 0);
    /// A vector of floats from memory that need not be aligned to it.
    template <class Vector>
    [[gnu::always_inline]] static Vector load_as(const float* from) {
        Vector floats;
        std::memcpy(&floats, from, sizeof floats);
        return floats;
    }
    [[gnu::always_inline]] static Floats load(const float* from) { return load_as<Floats>(from); }

    /// The taps as columns of four: column c holds taps 4c to 4c + 3.
    static constexpr int COLUMNS = TAPS / LANES;
    static_assert(COLUMNS == 8);
    /// The sum of the columns, in pairs four apart, then two apart, then side by side, so that the products
    /// are added in the same order whether a column is one number or a vector of them.
    template <typename T>
    [[gnu::always_inline]] static T column_sum(const std::array<T, COLUMNS>& columns) {
        return ((columns[0] + columns[4]) + (columns[2] + columns[6])) +
               ((columns[1] + columns[5]) + (columns[3] + columns[7]));
    }
    using Floats8 = float __attribute__((vector_size(32)));
    static constexpr int WIDE_LANES = 8;
    static_assert(TAPS % WIDE_LANES == 0);
    [[gnu::always_inline]] static Floats8 load8(const float* from) { return load_as<Floats8>(from); }

    template <bool Wide>
    using Lanes = std::conditional_t<Wide, Floats8, Floats>;
    template <bool Wide>
    [[gnu::always_inline]] static Lanes<Wide> load_lanes(const float* from) {
        return load_as<Lanes<Wide>>(from);
    }
    template <bool Wide>
    [[gnu::always_inline]] static Lanes<Wide> broadcast(float value) {
        return Lanes<Wide>{} + value;
    }

    /// The weights of the lanes' taps from `tap` on: `beyond` the way from `before` to `after`, or those of
    /// `before` as they are `OnRow`.
    template <bool Wide, bool OnRow>
    [[gnu::always_inline]] static Lanes<Wide> tap_weights(const float* before, const float* after,
                                                          Lanes<Wide> beyond, int tap) {
        const Lanes<Wide> start = load_lanes<Wide>(before + tap);
        if constexpr (OnRow)
            return start;
        else
            return start + beyond * (load_lanes<Wide>(after + tap) - start);
    }

    /// The sums of values() over the samples from the oldest of the point on, with the weights `beyond` the
    /// way from `before` to `after`, or those of `before` as they are when the point lies `OnRow`.
    template <int Signals, bool Wide, bool OnRow>
    [[gnu::always_inline]] static std::array<std::complex<double>, Signals>
    weighted_sums(const float* samples, const float* before, const float* after, Lanes<Wide> beyond) {
        std::array<std::complex<double>, Signals> result;
        if constexpr (Wide) {
            if constexpr (Signals == 1) {
                // A column's products of taps 0, 1, 2 and 3 modulo 4 as re, im, re, im, ...
                std::array<Floats8, COLUMNS> columns;
#pragma GCC unroll 4
                for (int tap = 0; tap < TAPS; tap += WIDE_LANES) {
                    const Floats8 weights = tap_weights<Wide, OnRow>(before, after, beyond, tap);
                    columns[tap / LANES] = __builtin_shufflevector(weights, weights, 0, 0, 1, 1, 2, 2, 3, 3) *
                                           load8(samples + 2 * tap);
                    columns[tap / LANES + 1] =
                        __builtin_shufflevector(weights, weights, 4, 4, 5, 5, 6, 6, 7, 7) *
                        load8(samples + 2 * tap + WIDE_LANES);
                }
                const Floats8 sums = column_sum(columns);
                const Floats low = __builtin_shufflevector(sums, sums, 0, 1, 2, 3);
                const Floats high = __builtin_shufflevector(sums, sums, 4, 5, 6, 7);
                const Floats low_pairs = low + __builtin_shufflevector(low, low, 2, 3, 0, 1);
                const Floats high_pairs = high + __builtin_shufflevector(high, high, 2, 3, 0, 1);
                const Floats total = low_pairs + high_pairs;
                result[0] = {total[0], total[1]};
            } else {
                // A column's products of both signals for taps 0 and 1 modulo 4, and for taps 2 and 3.
                std::array<Floats8, COLUMNS> low, high;
#pragma GCC unroll 4
                for (int tap = 0; tap < TAPS; tap += WIDE_LANES) {
                    const Floats8 weights = tap_weights<Wide, OnRow>(before, after, beyond, tap);
                    const float* const at = samples + 4 * tap;
                    const int column = tap / LANES;
                    low[column] =
                        __builtin_shufflevector(weights, weights, 0, 0, 0, 0, 1, 1, 1, 1) * load8(at);
                    high[column] =
                        __builtin_shufflevector(weights, weights, 2, 2, 2, 2, 3, 3, 3, 3) * load8(at + 8);
                    low[column + 1] =
                        __builtin_shufflevector(weights, weights, 4, 4, 4, 4, 5, 5, 5, 5) * load8(at + 16);
                    high[column + 1] =
                        __builtin_shufflevector(weights, weights, 6, 6, 6, 6, 7, 7, 7, 7) * load8(at + 24);
                }
                const Floats8 low_sums = column_sum(low);
                const Floats8 high_sums = column_sum(high);
                const Floats both = (__builtin_shufflevector(low_sums, low_sums, 0, 1, 2, 3) +
                                     __builtin_shufflevector(low_sums, low_sums, 4, 5, 6, 7)) +
                                    (__builtin_shufflevector(high_sums, high_sums, 0, 1, 2, 3) +
                                     __builtin_shufflevector(high_sums, high_sums, 4, 5, 6, 7));
                result[0] = {both[0], both[1]};
                result[1] = {both[2], both[3]};
            }
        } else if constexpr (Signals == 1) {
            // A column's products of taps 0 and 1 modulo 4 as re, im, re, im, and those of taps 2 and 3.
            std::array<Floats, COLUMNS> low, high;
#pragma GCC unroll 8
            for (int tap = 0; tap < TAPS; tap += LANES) {
                const Floats weights = tap_weights<Wide, OnRow>(before, after, beyond, tap);
                low[tap / LANES] =
                    __builtin_shufflevector(weights, weights, 0, 0, 1, 1) * load(samples + 2 * tap);
                high[tap / LANES] =
                    __builtin_shufflevector(weights, weights, 2, 2, 3, 3) * load(samples + 2 * tap + 4);
            }
            const Floats low_sums = column_sum(low);
            const Floats high_sums = column_sum(high);
            const Floats low_pairs = low_sums + __builtin_shufflevector(low_sums, low_sums, 2, 3, 0, 1);
            const Floats high_pairs = high_sums + __builtin_shufflevector(high_sums, high_sums, 2, 3, 0, 1);
            const Floats sums = low_pairs + high_pairs;
            result[0] = {sums[0], sums[1]};
        } else {
            // For each tap modulo 4, a column's products of both signals as re, im, re, im.
            std::array<std::array<Floats, COLUMNS>, LANES> columns;
#pragma GCC unroll 8
            for (int tap = 0; tap < TAPS; tap += LANES) {
                const Floats weights = tap_weights<Wide, OnRow>(before, after, beyond, tap);
                for (int lane = 0; lane < LANES; ++lane) {
                    const float weight = weights[lane];
                    columns[lane][tap / LANES] =
                        Floats{weight, weight, weight, weight} * load(samples + 4 * (tap + lane));
                }
            }
            const Floats both = (column_sum(columns[0]) + column_sum(columns[1])) +
                                (column_sum(columns[2]) + column_sum(columns[3]));
            result[0] = {both[0], both[1]};
            result[1] = {both[2], both[3]};
        }
        return result;
    }

    /// The two rows of weights around the position, and how far it lies between them.
    struct Row {
        int first;
        int row;
        float beyond;
    };
    [[gnu::always_inline]] Row row_at() const {
        // The bits below the row's are few enough for a float to hold them exactly.
        constexpr float BEYOND_SCALE = 1.0F / (1U << BEYOND_BITS);
        const auto beyond = static_cast<std::uint32_t>(position_ & ((1U << BEYOND_BITS) - 1));
        return {index() - LOOK_AHEAD + 1, row_of(position_), static_cast<float>(beyond) * BEYOND_SCALE};
    }

    static constexpr int LOOK_AHEAD = TAPS / 2;
    /// Rows of weights from one sample to the next; between rows the weights are taken as straight.
    static constexpr int PHASES = 256;
    static constexpr double KAISER_BETA = 6;

    struct alignas(64) KernelTable : std::array<std::array<float, TAPS>, PHASES + 1> {};
    static constexpr int CACHE_LINE = 64;
    /// The lines of two rows side by side.
    static constexpr int ROWS_LINES = 2 * TAPS * int(sizeof(float)) / CACHE_LINE;

    /// Row r holds the weights for a position r / PHASES of a sample past `index`.
    static const KernelTable& kernel_table() {
        static const KernelTable table = [] {
            KernelTable rows{};
            const double window_scale = 1 / std::cyl_bessel_i(0.0, KAISER_BETA);
            for (int row = 0; row <= PHASES; ++row) {
                const double offset = double(row) / PHASES;
                std::array<double, TAPS> weights;
                double sum = 0;
                for (int tap = 0; tap < TAPS; ++tap) {
                    const double distance = tap - (LOOK_AHEAD - 1) - offset;
                    const double x = std::numbers::pi * distance;
                    const double sinc = distance == 0 ? 1 : std::sin(x) / x;
                    const double edge = distance / LOOK_AHEAD;
                    const double window =
                        std::abs(edge) < 1
                            ? std::cyl_bessel_i(0.0, KAISER_BETA * std::sqrt(1 - edge * edge)) * window_scale
                            : 0;
                    weights[tap] = sinc * window;
                    sum += weights[tap];
                }
                // A steady signal keeps its level at every position.
                for (int tap = 0; tap < TAPS; ++tap)
                    rows[row][tap] = static_cast<float>(weights[tap] / sum);
            }
            return rows;
        }();
        return table;
    }

    /// The position in samples from the start of the ring, in fixed point: a sample's fraction in the low
    /// bits, so that the row and the way beyond it are bits of it. A step is kept to a 2^32nd of a sample,
    /// and a step that is a power of two's fraction of a sample exactly.
    static constexpr int FRACTION_BITS = 32;
    static constexpr std::uint64_t FRACTION = (std::uint64_t{1} << FRACTION_BITS) - 1;
    static constexpr double ONE_SAMPLE = double(std::uint64_t{1} << FRACTION_BITS);
    static constexpr int ROW_BITS = 8;
    static constexpr int BEYOND_BITS = FRACTION_BITS - ROW_BITS;
    static_assert(PHASES == 1 << ROW_BITS && BEYOND_BITS <= 24);
    [[gnu::always_inline]] static std::uint64_t fixed(double samples) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(samples * ONE_SAMPLE + 0.5));
    }
    [[gnu::always_inline]] static int row_of(std::uint64_t position) {
        return static_cast<int>(position >> BEYOND_BITS) & (PHASES - 1);
    }

    std::uint64_t position_;
    std::uint64_t wrap_; ///< the bits that a position within the ring may have
    int mask_;
    const KernelTable* table_;
};

} // namespace nivora
