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

// Split form: LANES real parts, then LANES imaginary parts, aligned.

HWY_INLINE ComplexVector load_split(const float* from) {
    return {hn::Load(floats, from), hn::Load(floats, from + LANES)};
}

HWY_INLINE void store_split(ComplexVector value, float* to) {
    hn::Store(value.re, floats, to);
    hn::Store(value.im, floats, to + LANES);
}

// Paired form: (re, im) after (re, im), at any alignment.

template <class Tag, class Sample>
HWY_INLINE void load_even_and_odd(Tag tag, const Sample* from, hn::Vec<Tag>& even, hn::Vec<Tag>& odd) {
    const auto low = hn::LoadU(tag, from);
    const auto high = hn::LoadU(tag, from + LANES);
#if HWY_TARGET == HWY_SCALAR
    even = low;
    odd = high;
#else
    even = hn::ConcatEven(tag, high, low);
    odd = hn::ConcatOdd(tag, high, low);
#endif
}

HWY_INLINE ComplexVector load_pairs(const float* from) {
    ComplexVector value;
    load_even_and_odd(floats, from, value.re, value.im);
    return value;
}

HWY_INLINE ComplexVector load_pairs(const std::int32_t* from) {
    constexpr hn::ScalableTag<std::int32_t> words;
    hn::Vec<decltype(words)> re, im;
    load_even_and_odd(words, from, re, im);
    return {hn::ConvertTo(floats, re), hn::ConvertTo(floats, im)};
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
