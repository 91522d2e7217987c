// A vector of complex numbers, with its real and its imaginary parts in a register each.
// Highway includes this once for every instruction set, which is what the toggling guard is for.
#if defined(NIVORA_COMPLEX_VECTOR_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef NIVORA_COMPLEX_VECTOR_INL_H
#undef NIVORA_COMPLEX_VECTOR_INL_H
#else
#define NIVORA_COMPLEX_VECTOR_INL_H
#endif

#include "dsp/complex.h"

#include <hwy/highway.h>

#include <cstdint>

HWY_BEFORE_NAMESPACE();
namespace nivora::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

inline constexpr hn::ScalableTag<float> floats;
inline constexpr int LANES = hn::MaxLanes(floats);
using FloatVector = hn::Vec<hn::ScalableTag<float>>;

struct ComplexVector {
    FloatVector re;
    FloatVector im;
};

HWY_INLINE ComplexVector sum(ComplexVector a, ComplexVector b) {
    return {a.re + b.re, a.im + b.im};
}

HWY_INLINE ComplexVector difference(ComplexVector a, ComplexVector b) {
    return {a.re - b.re, a.im - b.im};
}

HWY_INLINE ComplexVector product(ComplexVector a, ComplexVector b) {
    return {hn::NegMulAdd(a.im, b.im, a.re * b.re), hn::MulAdd(a.im, b.re, a.re * b.im)};
}

HWY_INLINE FloatVector norm(ComplexVector a) {
    return hn::MulAdd(a.re, a.re, a.im * a.im);
}

HWY_INLINE ComplexVector broadcast(const Complex& value) {
    return {hn::Set(floats, value.real()), hn::Set(floats, value.imag())};
}

// Every other lane of two vectors in a row.

HWY_INLINE FloatVector even_lanes(FloatVector low, [[maybe_unused]] FloatVector high) {
#if HWY_TARGET == HWY_SCALAR
    return low;
#else
    return hn::ConcatEven(floats, high, low);
#endif
}

HWY_INLINE FloatVector odd_lanes([[maybe_unused]] FloatVector low, FloatVector high) {
#if HWY_TARGET == HWY_SCALAR
    return high;
#else
    return hn::ConcatOdd(floats, high, low);
#endif
}

HWY_INLINE ComplexVector even_lanes(ComplexVector low, ComplexVector high) {
    return {even_lanes(low.re, high.re), even_lanes(low.im, high.im)};
}

HWY_INLINE ComplexVector odd_lanes(ComplexVector low, ComplexVector high) {
    return {odd_lanes(low.re, high.re), odd_lanes(low.im, high.im)};
}

// Split form: LANES real parts, then LANES imaginary parts, aligned.

HWY_INLINE ComplexVector load_split(const float* from) {
    return {hn::Load(floats, from), hn::Load(floats, from + LANES)};
}

HWY_INLINE void store_split(ComplexVector value, float* to) {
    hn::Store(value.re, floats, to);
    hn::Store(value.im, floats, to + LANES);
}

// Paired form: (re, im) after (re, im), at any alignment.

HWY_INLINE ComplexVector load_pairs(const float* from) {
    const FloatVector low = hn::LoadU(floats, from);
    const FloatVector high = hn::LoadU(floats, from + LANES);
    return {even_lanes(low, high), odd_lanes(low, high)};
}

HWY_INLINE ComplexVector load_pairs(const std::int32_t* from) {
    constexpr hn::ScalableTag<std::int32_t> integers;
    const FloatVector low = hn::ConvertTo(floats, hn::LoadU(integers, from));
    const FloatVector high = hn::ConvertTo(floats, hn::LoadU(integers, from + LANES));
    return {even_lanes(low, high), odd_lanes(low, high)};
}

HWY_INLINE ComplexVector load_pairs(const std::int16_t* from) {
#if HWY_TARGET == HWY_SCALAR
    return {hn::Set(floats, from[0]), hn::Set(floats, from[1])};
#else
    // A pair is one 32-bit word, so shifts part it without any shuffle.
    const auto pairs =
        hn::BitCast(hn::ScalableTag<std::int32_t>(), hn::LoadU(hn::ScalableTag<std::int16_t>(), from));
    return {hn::ConvertTo(floats, hn::ShiftRight<16>(hn::ShiftLeft<16>(pairs))),
            hn::ConvertTo(floats, hn::ShiftRight<16>(pairs))};
#endif
}

HWY_INLINE ComplexVector load_pairs(const Complex* from) {
    return load_pairs(reinterpret_cast<const float*>(from));
}

HWY_INLINE void store_pairs(ComplexVector value, Complex* to) {
    hn::StoreInterleaved2(value.re, value.im, floats, reinterpret_cast<float*>(to));
}

} // namespace nivora::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
