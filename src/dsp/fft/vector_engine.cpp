// The vector transform; schedule.h explains its three steps. Compiled once for every instruction set.
#include "dsp/fft/engine.h"
#include "dsp/fft/schedule.h"
#include "dsp/vector/targets.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/fft/vector_engine.cpp"
#include <hwy/foreach_target.h>

#include "dsp/fft/butterflies-inl.h"

HWY_BEFORE_NAMESPACE();
namespace nivora::HWY_NAMESPACE {
namespace {

constexpr std::ptrdiff_t ROW = 2 * LANES; ///< floats in a row of the work area

/// What turns the sign of the imaginary parts, or leaves it, by exclusive or.
FloatVector sign_change(bool conjugate) {
    return hn::Set(floats, conjugate ? -0.0F : 0.0F);
}

/// Gives the rows of the input: converted, weighted, and conjugated for an inverse transform. A window weighs
/// both parts alike (`ONE_TABLE`), which spares a load.
template <class Sample, bool ONE_TABLE>
struct InputRows {
    const Sample* pairs;
    const float* weights_re; ///< or null
    const float* weights_im;
    FloatVector sign;

    HWY_INLINE ComplexVector operator()(int row) const {
        ComplexVector value = load_pairs(pairs + row * ROW);
        if (weights_re) {
            const FloatVector weight = hn::LoadU(floats, weights_re + row * LANES);
            value.re *= weight;
            value.im *= ONE_TABLE ? weight : hn::LoadU(floats, weights_im + row * LANES);
        }
        return {value.re, hn::Xor(value.im, sign)};
    }
};

/// Gives the rows of window x (a + b), where the pairs a and b alternate.
struct SummedRows {
    const float* points;
    const float* window;
    FloatVector sign;

    HWY_INLINE ComplexVector operator()(int row) const {
        const ComplexVector low = load_pairs(points + 2 * row * ROW);
        const ComplexVector high = load_pairs(points + 2 * row * ROW + ROW);
        const ComplexVector both = sum(even_lanes(low, high), odd_lanes(low, high));
        const FloatVector weight = hn::LoadU(floats, window + row * LANES);
        return {both.re * weight, hn::Xor(both.im * weight, sign)};
    }
};

struct WorkRows {
    const float* work;

    HWY_INLINE ComplexVector operator()(int row) const { return load_split(work + row * ROW); }
};

template <int RADIX, class Rows>
void run_butterflies(const FftSchedule::Pass& pass, const Rows source, float* work) {
    const int spacing = pass.rows / RADIX;
    const Complex* twiddles = pass.twiddles.data();
    for (int first = 0; first < spacing; ++first, twiddles += RADIX - 1) {
        Legs<RADIX> legs;
#pragma GCC unroll 8
        for (int k = 0; k < RADIX; ++k)
            legs.leg[k] = source(first + k * spacing);
        legs = butterfly(legs);
        store_split(legs.leg[0], work + first * ROW);
#pragma GCC unroll 8
        for (int k = 1; k < RADIX; ++k)
            store_split(product(legs.leg[k], broadcast(twiddles[k - 1])), work + (first + k * spacing) * ROW);
    }
}

/// The last pass has neighbouring legs and no twiddles.
template <int RADIX>
void run_last_butterflies(float* work, int rows) {
    for (float* const end = work + rows * ROW; work != end; work += RADIX * ROW) {
        Legs<RADIX> legs;
#pragma GCC unroll 8
        for (int k = 0; k < RADIX; ++k)
            legs.leg[k] = load_split(work + k * ROW);
        legs = butterfly(legs);
#pragma GCC unroll 8
        for (int k = 0; k < RADIX; ++k)
            store_split(legs.leg[k], work + k * ROW);
    }
}

/// Step 1. It goes depth first, so that all but the first passes work within the nearest cache.
template <class Rows>
void transform_columns(std::span<const FftSchedule::Pass> passes, const Rows& source, float* work) {
    const FftSchedule::Pass& pass = passes.front();
    if (pass.radix == 8)
        run_butterflies<8>(pass, source, work);
    else
        run_butterflies<4>(pass, source, work);

    const auto rest = passes.subspan(1);
    if (rest.size() > 1) {
        for (int part = 0; part < pass.radix; ++part) {
            float* const rows = work + part * rest.front().rows * ROW;
            transform_columns(rest, WorkRows{rows}, rows);
        }
    } else if (rest.front().radix == 8) {
        run_last_butterflies<8>(work, pass.rows);
    } else {
        run_last_butterflies<4>(work, pass.rows);
    }
}

/// Steps 2 and 3 write the bins of a square of rows to as many places far apart, which in a long ring of
/// spectra are seldom in any cache. Asking for the lines of a square some squares ahead hides the fetches.
HWY_INLINE void prefetch_square(const Complex* out, int first, int rows, int square) {
    constexpr int AHEAD = 4; ///< squares
    constexpr int LINE_POINTS = 64 / sizeof(Complex);
    const int from = first + AHEAD * square;
    if (from >= rows)
        return;
    for (int k = 0; k < square; ++k)
        for (int point = 0; point < square; point += LINE_POINTS)
            __builtin_prefetch(out + from + k * rows + point, 1, 3);
}

#if HWY_TARGET != HWY_SCALAR
/// Eight lanes of 128-bit blocks: a transpose in three rounds of single shuffles, and a store that
/// interleaves within the blocks only. For that the rows come in the lane order that the store undoes: 0 1 4
/// 5 2 3 6 7.
inline constexpr int BLOCKED_ROW[8] = {0, 1, 4, 5, 2, 3, 6, 7};

// Used only where a vector holds eight lanes.
[[maybe_unused]] HWY_INLINE void transpose_eight(FloatVector* v) {
    constexpr hn::Repartition<double, decltype(floats)> doubles;
    FloatVector a[8];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        a[k] = hn::InterleaveLower(floats, v[2 * k], v[2 * k + 1]);
        a[k + 4] = hn::InterleaveUpper(floats, v[2 * k], v[2 * k + 1]);
    }
    // Column c of rows 0 to 3, and column c + 4 in the upper block; the same of rows 4 to 7.
    FloatVector top[4], bottom[4];
#pragma GCC unroll 2
    for (int k = 0; k < 2; ++k) {
        const auto rows01 = hn::BitCast(doubles, a[4 * k]), rows23 = hn::BitCast(doubles, a[4 * k + 1]);
        const auto rows45 = hn::BitCast(doubles, a[4 * k + 2]), rows67 = hn::BitCast(doubles, a[4 * k + 3]);
        top[2 * k] = hn::BitCast(floats, hn::InterleaveLower(doubles, rows01, rows23));
        top[2 * k + 1] = hn::BitCast(floats, hn::InterleaveUpper(doubles, rows01, rows23));
        bottom[2 * k] = hn::BitCast(floats, hn::InterleaveLower(doubles, rows45, rows67));
        bottom[2 * k + 1] = hn::BitCast(floats, hn::InterleaveUpper(doubles, rows45, rows67));
    }
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        v[c] = hn::ConcatLowerLower(floats, bottom[c], top[c]);
        v[c + 4] = hn::ConcatUpperUpper(floats, bottom[c], top[c]);
    }
}

/// With `FACTORED` the twiddles of step 2 are made of two factors from small tables, which pays once the full
/// table no longer fits in the nearest cache.
template <bool FACTORED>
void transform_rows_blocked(const FftSchedule& schedule, const float* work, FloatVector sign, Complex* out) {
    const int rows = schedule.rows;
    const int* const row_place = schedule.row_place.data();
    const float* const row_twiddles = schedule.row_twiddles.data();
    const float* const step_twiddles = schedule.step_twiddles.data();
    const float* group_twiddles = schedule.group_twiddles.data();
    for (int first = 0; first < rows; first += 8, group_twiddles += ROW) {
        prefetch_square(out, first, rows, 8);
        Legs<8> square;
        FloatVector re[8], im[8];
        const ComplexVector group = load_split(group_twiddles);
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            const int row = first + BLOCKED_ROW[k];
            const ComplexVector factor =
                FACTORED ? product(group, load_split(step_twiddles + BLOCKED_ROW[k] * ROW))
                         : load_split(row_twiddles + row * ROW);
            const ComplexVector value = product(load_split(work + row_place[row] * ROW), factor);
            re[k] = value.re;
            im[k] = value.im;
        }
        transpose_eight(re);
        transpose_eight(im);
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            square.leg[k] = {re[k], im[k]};
        square = butterfly(square);
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            const FloatVector im_signed = hn::Xor(square.leg[k].im, sign);
            float* const to = reinterpret_cast<float*>(out + first + k * rows);
            hn::StoreU(hn::InterleaveLower(floats, square.leg[k].re, im_signed), floats, to);
            hn::StoreU(hn::InterleaveUpper(floats, square.leg[k].re, im_signed), floats, to + LANES);
        }
    }
}
#endif

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
/// Sixteen lanes: the transpose in four rounds, two within the 128-bit blocks and two of whole blocks, which
/// are cheaper than the shuffles across two vectors that a general transpose takes, and the same store as
/// with eight lanes. The rows come in the lane order that the store undoes.
inline constexpr int BLOCKED_ROW_16[16] = {0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15};

/// Blocks `LOW_A` and `HIGH_A` of a, then `LOW_B` and `HIGH_B` of b.
template <int LOW_A, int HIGH_A, int LOW_B, int HIGH_B>
HWY_INLINE FloatVector blocks_of(FloatVector a, FloatVector b) {
    constexpr int order = LOW_A | HIGH_A << 2 | LOW_B << 4 | HIGH_B << 6;
    return FloatVector{_mm512_shuffle_f32x4(a.raw, b.raw, order)};
}

HWY_INLINE void transpose_sixteen(FloatVector* v) {
    constexpr hn::Repartition<double, decltype(floats)> doubles;
    FloatVector pairs[16];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
        pairs[2 * k] = hn::InterleaveLower(floats, v[2 * k], v[2 * k + 1]);
        pairs[2 * k + 1] = hn::InterleaveUpper(floats, v[2 * k], v[2 * k + 1]);
    }
    // Block j of quads[4 * group + m] holds column 4 j + m of the rows 4 group to 4 group + 3.
    FloatVector quads[16];
#pragma GCC unroll 4
    for (int group = 0; group < 4; ++group) {
        const auto low01 = hn::BitCast(doubles, pairs[4 * group]),
                   high01 = hn::BitCast(doubles, pairs[4 * group + 1]);
        const auto low23 = hn::BitCast(doubles, pairs[4 * group + 2]),
                   high23 = hn::BitCast(doubles, pairs[4 * group + 3]);
        quads[4 * group] = hn::BitCast(floats, hn::InterleaveLower(doubles, low01, low23));
        quads[4 * group + 1] = hn::BitCast(floats, hn::InterleaveUpper(doubles, low01, low23));
        quads[4 * group + 2] = hn::BitCast(floats, hn::InterleaveLower(doubles, high01, high23));
        quads[4 * group + 3] = hn::BitCast(floats, hn::InterleaveUpper(doubles, high01, high23));
    }
#pragma GCC unroll 4
    for (int m = 0; m < 4; ++m) {
        const FloatVector front01 = blocks_of<0, 1, 0, 1>(quads[m], quads[4 + m]);
        const FloatVector back01 = blocks_of<2, 3, 2, 3>(quads[m], quads[4 + m]);
        const FloatVector front23 = blocks_of<0, 1, 0, 1>(quads[8 + m], quads[12 + m]);
        const FloatVector back23 = blocks_of<2, 3, 2, 3>(quads[8 + m], quads[12 + m]);
        v[m] = blocks_of<0, 2, 0, 2>(front01, front23);
        v[4 + m] = blocks_of<1, 3, 1, 3>(front01, front23);
        v[8 + m] = blocks_of<0, 2, 0, 2>(back01, back23);
        v[12 + m] = blocks_of<1, 3, 1, 3>(back01, back23);
    }
}

template <bool FACTORED>
void transform_rows_blocked_16(const FftSchedule& schedule, const float* work, FloatVector sign,
                               Complex* out) {
    const int rows = schedule.rows;
    const int* const row_place = schedule.row_place.data();
    const float* const row_twiddles = schedule.row_twiddles.data();
    const float* const step_twiddles = schedule.step_twiddles.data();
    const float* group_twiddles = schedule.group_twiddles.data();
    for (int first = 0; first < rows; first += 16, group_twiddles += ROW) {
        prefetch_square(out, first, rows, 16);
        Legs<16> square;
        FloatVector re[16], im[16];
        const ComplexVector group = load_split(group_twiddles);
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) {
            const int row = first + BLOCKED_ROW_16[k];
            const ComplexVector factor =
                FACTORED ? product(group, load_split(step_twiddles + BLOCKED_ROW_16[k] * ROW))
                         : load_split(row_twiddles + row * ROW);
            const ComplexVector value = product(load_split(work + row_place[row] * ROW), factor);
            re[k] = value.re;
            im[k] = value.im;
        }
        transpose_sixteen(re);
        transpose_sixteen(im);
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k)
            square.leg[k] = {re[k], im[k]};
        square = butterfly(square);
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) {
            const FloatVector im_signed = hn::Xor(square.leg[k].im, sign);
            float* const to = reinterpret_cast<float*>(out + first + k * rows);
            hn::StoreU(hn::InterleaveLower(floats, square.leg[k].re, im_signed), floats, to);
            hn::StoreU(hn::InterleaveUpper(floats, square.leg[k].re, im_signed), floats, to + LANES);
        }
    }
}
#endif

/// Steps 2 and 3 for any width, with the twiddles of step 2 factored as in transform_rows_blocked.
template <bool FACTORED>
void transform_rows_square(const FftSchedule& schedule, const float* work, FloatVector sign, Complex* out) {
    const int rows = schedule.rows;
    const int* const row_place = schedule.row_place.data();
    const float* const row_twiddles = schedule.row_twiddles.data();
    const float* const step_twiddles = schedule.step_twiddles.data();
    const float* group_twiddles = schedule.group_twiddles.data();
    for (int first = 0; first < rows; first += LANES, group_twiddles += ROW) {
        prefetch_square(out, first, rows, LANES);
        Legs<LANES> square;
        const ComplexVector group = load_split(group_twiddles);
#pragma GCC unroll 16
        for (int k = 0; k < LANES; ++k) {
            const ComplexVector factor = FACTORED ? product(group, load_split(step_twiddles + k * ROW))
                                                  : load_split(row_twiddles + (first + k) * ROW);
            square.leg[k] = product(load_split(work + row_place[first + k] * ROW), factor);
        }
        square = butterfly(transposed(square));
#pragma GCC unroll 16
        for (int k = 0; k < LANES; ++k)
            store_pairs({square.leg[k].re, hn::Xor(square.leg[k].im, sign)}, out + first + k * rows);
    }
}

/// Steps 2 and 3.
void transform_rows(const FftSchedule& schedule, const float* work, FloatVector sign, Complex* out) {
    constexpr int NEAREST_CACHE_FLOATS = 8192;
    const bool factored = schedule.row_twiddles.size() > NEAREST_CACHE_FLOATS;
#if HWY_TARGET != HWY_SCALAR
    if constexpr (LANES == 8) {
        if (factored)
            return transform_rows_blocked<true>(schedule, work, sign, out);
        return transform_rows_blocked<false>(schedule, work, sign, out);
    }
#endif
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
    if constexpr (LANES == 16) {
        if (factored)
            return transform_rows_blocked_16<true>(schedule, work, sign, out);
        return transform_rows_blocked_16<false>(schedule, work, sign, out);
    }
#endif
    if (factored)
        return transform_rows_square<true>(schedule, work, sign, out);
    transform_rows_square<false>(schedule, work, sign, out);
}

class VectorFft final : public FftEngine {
public:
    /// Two passes need 16 rows, which also fill a square of the widest vectors.
    static constexpr int MIN_SIZE = 16 * LANES;

    explicit VectorFft(int size) : schedule_(size, LANES), work_(2 * std::size_t(size)) {}

    void transform(std::span<const std::int16_t> pairs, FftWeights weights, FftForm form,
                   std::span<Complex> out) override {
        run(pairs, weights, form, out);
    }
    void transform(std::span<const std::int32_t> pairs, FftWeights weights, FftForm form,
                   std::span<Complex> out) override {
        run(pairs, weights, form, out);
    }
    void transform(std::span<const float> pairs, FftWeights weights, FftForm form,
                   std::span<Complex> out) override {
        run(pairs, weights, form, out);
    }

    void transform_sums(std::span<const float> points, std::span<const float> window, FftForm form,
                        std::span<Complex> out) override {
        HWY_ASSERT(points.size() >= 2 * work_.size() && 2 * window.size() >= work_.size() &&
                   2 * out.size() >= work_.size());
        transform_columns(schedule_.passes,
                          SummedRows{points.data(), window.data(), sign_change(form == FftForm::INVERSE)},
                          work_.data());
        transform_rows(schedule_, work_.data(), sign_change(form != FftForm::FORWARD), out.data());
    }

private:
    template <class Sample>
    void run(std::span<const Sample> pairs, FftWeights weights, FftForm form, std::span<Complex> out) {
        HWY_ASSERT(pairs.size() >= work_.size() && 2 * out.size() >= work_.size());
        const float* const weights_re = weights.re.empty() ? nullptr : weights.re.data();
        const FloatVector sign = sign_change(form == FftForm::INVERSE);
        if (weights.re.data() == weights.im.data())
            transform_columns(schedule_.passes,
                              InputRows<Sample, true>{pairs.data(), weights_re, nullptr, sign}, work_.data());
        else
            transform_columns(schedule_.passes,
                              InputRows<Sample, false>{pairs.data(), weights_re, weights.im.data(), sign},
                              work_.data());
        transform_rows(schedule_, work_.data(), sign_change(form != FftForm::FORWARD), out.data());
    }

    FftSchedule schedule_;
    AlignedVector<float> work_;
};

} // namespace

std::unique_ptr<FftEngine> make_engine(int size) {
    if (size < VectorFft::MIN_SIZE)
        return make_short_fft_engine(size);
    return std::unique_ptr<FftEngine>(new VectorFft(size));
}

} // namespace nivora::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace nivora {

HWY_EXPORT(make_engine);

std::unique_ptr<FftEngine> make_fft_engine(int size) {
    return HWY_DYNAMIC_DISPATCH(make_engine)(size);
}

} // namespace nivora
#endif
