// Compiled once for every instruction set.
#include "dsp/vector/part_kernels.h"
#include "dsp/vector/targets.h"

#undef HWY_TARGET_INCLUDE
// foreach_target.h finds this file again through this path, once for each further target.
#define HWY_TARGET_INCLUDE "dsp/vector/part_kernels.cpp"
#include <hwy/foreach_target.h>

#include "dsp/vector/complex_vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace nivora::HWY_NAMESPACE {
namespace {

// A complex value that is only scaled is one 64-bit word.
constexpr hn::ScalableTag<std::uint64_t> words;
// Half the number of float lanes, as a word holds the two floats of a complex value.
constexpr std::size_t WORDS = hn::MaxLanes(words);

#if HWY_TARGET != HWY_SCALAR
/// The power of the weak values just stored as two vectors of pairs, unless no power is wanted.
HWY_INLINE void store_weak_power(const FloatVector (&weak_pairs)[2], std::span<float> weak_power,
                                 std::size_t point) {
    // The even lanes of the two vectors are the real parts and the odd ones the imaginary parts,
    // so the powers come out in the order of the points.
    if (!weak_power.empty())
        hn::StoreU(norm({even_lanes(weak_pairs[0], weak_pairs[1]), odd_lanes(weak_pairs[0], weak_pairs[1])}),
                   floats, &weak_power[point]);
}
#endif

} // namespace

// With scale 0.5, weak 1+2i and strong 3+4i are stored as 0.5, 1, 1.5, 2, and the weak power is
// 1.25. `out` needs four floats for each point.
void interleave_parts(std::span<const Complex> weak, std::span<const Complex> strong, float scale, bool add,
                      std::span<float> out, std::span<float> weak_power) {
    std::size_t point = 0;
#if HWY_TARGET != HWY_SCALAR // where a vector of floats holds one word
    // Scaling treats real and imaginary parts alike, so the values stay paired and move as words.
    const FloatVector factor = hn::Set(floats, scale);
    const auto* const weak_values = reinterpret_cast<const float*>(weak.data());
    const auto* const strong_values = reinterpret_cast<const float*>(strong.data());
    // Two halves of WORDS points make one round, because only both together fill a vector of
    // powers, which holds 2 x WORDS floats.
    for (; point + 2 * WORDS <= weak.size(); point += 2 * WORDS) {
        auto* const stored = reinterpret_cast<std::uint64_t*>(&out[4 * point]);
        FloatVector weak_pairs[2];
#pragma GCC unroll 2
        for (std::size_t half = 0; half < 2; ++half) {
            // `at` counts floats in the inputs, two for each point, and `to` counts words in the
            // output, also two for each point. With 4 words to a vector, the second half of the
            // first round starts at 8 in both.
            const std::size_t at = 2 * (point + half * WORDS);
            std::uint64_t* const to = stored + 2 * half * WORDS;
            FloatVector weak_pair = hn::LoadU(floats, weak_values + at) * factor;
            FloatVector strong_pair = hn::LoadU(floats, strong_values + at) * factor;
            if (add) {
                hn::Vec<decltype(words)> held_weak, held_strong;
                hn::LoadInterleaved2(words, to, held_weak, held_strong);
                // MulAdd needs the unscaled value, so it is loaded again instead of adding the
                // product from above; where it is fused, the sum is rounded only once.
                weak_pair =
                    hn::MulAdd(hn::LoadU(floats, weak_values + at), factor, hn::BitCast(floats, held_weak));
                strong_pair = hn::MulAdd(hn::LoadU(floats, strong_values + at), factor,
                                         hn::BitCast(floats, held_strong));
            }
            // The casts change the type and not the bits; storing as words keeps each real part
            // next to its imaginary part.
            hn::StoreInterleaved2(hn::BitCast(words, weak_pair), hn::BitCast(words, strong_pair), words, to);
            weak_pairs[half] = weak_pair;
        }
        // This takes the vectors just stored, so with `add` the power is that of the accumulated
        // value and not of the new share alone.
        store_weak_power(weak_pairs, weak_power, point);
    }
#endif
    // An empty `weak_power` is passed on as it is, since a subspan starting past its end would be
    // out of range.
    plain::interleave_parts(weak.subspan(point), strong.subspan(point), scale, add, out.subspan(4 * point),
                            weak_power.empty() ? weak_power : weak_power.subspan(point));
}

// Overwrites `out` without reading it. The `before` spans must be at least as long as `weak`.
void interleave_part_sums(std::span<const Complex> weak, std::span<const Complex> weak_before,
                          std::span<const Complex> strong, std::span<const Complex> strong_before,
                          float scale, std::span<float> out, std::span<float> weak_power) {
    std::size_t point = 0;
#if HWY_TARGET != HWY_SCALAR
    // As interleave_parts, with the parts summed first; a scale of a power of two makes that the same sum.
    const FloatVector factor = hn::Set(floats, scale);
    const auto values = [](std::span<const Complex> part) {
        return reinterpret_cast<const float*>(part.data());
    };
    // The current part and the one before sit side by side, so that one lambda can sum either the
    // weak or the strong pair.
    const float* const weak_values[2] = {values(weak), values(weak_before)};
    const float* const strong_values[2] = {values(strong), values(strong_before)};
    for (; point + 2 * WORDS <= weak.size(); point += 2 * WORDS) {
        auto* const stored = reinterpret_cast<std::uint64_t*>(&out[4 * point]);
        FloatVector weak_pairs[2];
#pragma GCC unroll 2
        for (std::size_t half = 0; half < 2; ++half) {
            const std::size_t at = 2 * (point + half * WORDS);
            const auto sum = [&](const float* const(&part)[2]) {
                // Both parts are added lane by lane and scaled once: 1 and 3 with scale 0.5 give
                // 2.
                return (hn::LoadU(floats, part[0] + at) + hn::LoadU(floats, part[1] + at)) * factor;
            };
            const FloatVector weak_pair = sum(weak_values);
            hn::StoreInterleaved2(hn::BitCast(words, weak_pair), hn::BitCast(words, sum(strong_values)),
                                  words, stored + 2 * half * WORDS);
            weak_pairs[half] = weak_pair;
        }
        store_weak_power(weak_pairs, weak_power, point);
    }
#endif
    // All four inputs advance by the same number of points, but `out` by four floats for each.
    plain::interleave_part_sums(weak.subspan(point), weak_before.subspan(point), strong.subspan(point),
                                strong_before.subspan(point), scale, out.subspan(4 * point),
                                weak_power.empty() ? weak_power : weak_power.subspan(point));
}

} // namespace nivora::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace nivora {

HWY_EXPORT(interleave_parts);
HWY_EXPORT(interleave_part_sums);

void interleave_parts(std::span<const Complex> weak, std::span<const Complex> strong, float scale, bool add,
                      std::span<float> out, std::span<float> weak_power) {
    // Picks the kernel at run time, so callers need not know which instruction sets were compiled.
    HWY_DYNAMIC_DISPATCH(interleave_parts)(weak, strong, scale, add, out, weak_power);
}

void interleave_part_sums(std::span<const Complex> weak, std::span<const Complex> weak_before,
                          std::span<const Complex> strong, std::span<const Complex> strong_before,
                          float scale, std::span<float> out, std::span<float> weak_power) {
    HWY_DYNAMIC_DISPATCH(interleave_part_sums)
    (weak, weak_before, strong, strong_before, scale, out, weak_power);
}

} // namespace nivora
#endif
