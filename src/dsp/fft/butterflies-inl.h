// Transforms small enough to stay in registers, on every lane at once.
#if defined(NIVORA_BUTTERFLIES_INL_H) == defined(HWY_TARGET_TOGGLE)
#ifdef NIVORA_BUTTERFLIES_INL_H
#undef NIVORA_BUTTERFLIES_INL_H
#else
#define NIVORA_BUTTERFLIES_INL_H
#endif

#include "dsp/vector/complex_vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace nivora::HWY_NAMESPACE {

/// Every loop over the legs is unrolled, so that they become registers.
template <int COUNT>
struct Legs {
    ComplexVector leg[COUNT];
};

/// e^(-j 2 pi k / 16)
inline constexpr Complex SIXTEENTHS[8] = {
    {1, 0},  {0.923879533F, -0.382683432F},  {0.707106781F, -0.707106781F},  {0.382683432F, -0.923879533F},
    {0, -1}, {-0.382683432F, -0.923879533F}, {-0.707106781F, -0.707106781F}, {-0.923879533F, -0.382683432F},
};

/// The forward transform of up to 16 legs, in natural order.
template <int COUNT>
HWY_INLINE Legs<COUNT> butterfly(const Legs<COUNT>& in) {
    if constexpr (COUNT == 1) {
        return in;
    } else {
        constexpr int HALF = COUNT / 2;
        Legs<HALF> even, odd;
#pragma GCC unroll 8
        for (int k = 0; k < HALF; ++k) {
            even.leg[k] = in.leg[2 * k];
            odd.leg[k] = in.leg[2 * k + 1];
        }
        even = butterfly(even);
        odd = butterfly(odd);

        Legs<COUNT> out;
#pragma GCC unroll 8
        for (int k = 0; k < HALF; ++k) {
            const ComplexVector a = even.leg[k];
            ComplexVector b = odd.leg[k];
            if (4 * k == COUNT) { // a quarter turn needs no multiplication
                out.leg[k] = {a.re + b.im, a.im - b.re};
                out.leg[k + HALF] = {a.re - b.im, a.im + b.re};
                continue;
            }
            if (k != 0)
                b = product(b, broadcast(SIXTEENTHS[k * 16 / COUNT]));
            out.leg[k] = sum(a, b);
            out.leg[k + HALF] = difference(a, b);
        }
        return out;
    }
}

/// Exchanges legs and lanes. Each round moves one bit of the lane number over to the leg number.
HWY_INLINE Legs<LANES> transposed(Legs<LANES> square) {
#pragma GCC unroll 4
    for (int done = 1; done < LANES; done *= 2) {
        const Legs<LANES> before = square;
#pragma GCC unroll 8
        for (int k = 0; k < LANES / 2; ++k) {
            square.leg[k] = even_lanes(before.leg[2 * k], before.leg[2 * k + 1]);
            square.leg[k + LANES / 2] = odd_lanes(before.leg[2 * k], before.leg[2 * k + 1]);
        }
    }
    return square;
}

} // namespace nivora::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
