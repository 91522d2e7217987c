// Compiled once for every instruction set.
#include "dsp/vector/channel_kernels.h"
#include "dsp/vector/targets.h"

#undef HWY_TARGET_INCLUDE
// The path by which foreach_target.h includes this file again for every other target; it must
// follow the file if that moves.
#define HWY_TARGET_INCLUDE "dsp/vector/channel_kernels.cpp"
#include <hwy/foreach_target.h>

#include "dsp/vector/complex_vector-inl.h"

HWY_BEFORE_NAMESPACE();
namespace nivora::HWY_NAMESPACE {
namespace {

// A complex value that is only moved is one 64-bit word.
constexpr hn::ScalableTag<std::uint64_t> words;
constexpr std::size_t WORDS = hn::MaxLanes(words);

// The vector loops below have no tail, so the length must be a whole number of vectors: with 4
// words each, 8 points qualify and 6 go to the plain twin. The channel counts are those that the
// interleaved loads and stores here can part.
bool suits_vectors(std::size_t length, int channels) {
    return HWY_TARGET != HWY_SCALAR && length % WORDS == 0 && (channels == 2 || channels == 4);
}

} // namespace

// Two-channel points a0 b0 a1 b1 become a0 a1 b0 b1. `planes` needs room for channels x length
// values.
void separate_channels(std::span<const Complex> points, int channels, std::span<Complex> planes) {
    const std::size_t length = points.size() / channels;
    if (!suits_vectors(length, channels))
        return plain::separate_channels(points, channels, planes);

    // The words are only copied, never reckoned with, so every bit pattern survives, NaN included.
    const auto* in = reinterpret_cast<const std::uint64_t*>(points.data());
    auto* const out = reinterpret_cast<std::uint64_t*>(planes.data());
    hn::Vec<decltype(words)> a, b, c, d;
    for (std::size_t i = 0; i < length; i += WORDS, in += channels * WORDS) {
        if (channels == 2) {
            hn::LoadInterleaved2(words, in, a, b);
        } else {
            hn::LoadInterleaved4(words, in, a, b, c, d);
            // Plane k starts at k x length, so the planes lie without a gap, whatever the vector
            // size.
            hn::StoreU(c, words, out + 2 * length + i);
            hn::StoreU(d, words, out + 3 * length + i);
        }
        hn::StoreU(a, words, out + i);
        hn::StoreU(b, words, out + length + i);
    }
}

// The inverse of separate_channels, with the same layout of planes and the same fallback.
void join_channels(std::span<const Complex> planes, int channels, std::span<Complex> points) {
    const std::size_t length = points.size() / channels;
    if (!suits_vectors(length, channels))
        return plain::join_channels(planes, channels, points);

    const auto* const in = reinterpret_cast<const std::uint64_t*>(planes.data());
    auto* out = reinterpret_cast<std::uint64_t*>(points.data());
    // `i` counts points within a plane, while `out` moves on by all channels of those points.
    for (std::size_t i = 0; i < length; i += WORDS, out += channels * WORDS) {
        const auto a = hn::LoadU(words, in + i);
        const auto b = hn::LoadU(words, in + length + i);
        if (channels == 2)
            hn::StoreInterleaved2(a, b, words, out);
        else
            hn::StoreInterleaved4(a, b, hn::LoadU(words, in + 2 * length + i),
                                  hn::LoadU(words, in + 3 * length + i), words, out);
    }
}

void add_channels(std::span<const Complex> points, std::span<const float> window, std::span<Complex> out) {
    std::size_t i = 0;
    // Each round takes LANES points of two values, thus two loads of LANES complex values.
    for (; 2 * (i + LANES) <= points.size(); i += LANES) {
        const ComplexVector low = load_pairs(&points[2 * i]);
        const ComplexVector high = load_pairs(&points[2 * i + LANES]);
        // With 4 lanes, `low` holds a0 b0 a1 b1 and `high` a2 b2 a3 b3. The even lanes give a0 to
        // a3 and the odd ones b0 to b3, so the sum is in the order of the points and lines up with
        // the window.
        const ComplexVector both = sum(even_lanes(low, high), odd_lanes(low, high));
        const FloatVector weight = hn::LoadU(floats, &window[i]);
        store_pairs({both.re * weight, both.im * weight}, &out[i]);
    }
    // Here a tail can go to the twin, since input and output both run on in the order of the
    // points; `points` advances by two values for each one of the others.
    plain::add_channels(points.subspan(2 * i), window.subspan(i), out.subspan(i));
}

} // namespace nivora::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace nivora {

// One table for each kernel; the wrappers below call the entry for the best instruction set that
// the processor supports.
HWY_EXPORT(separate_channels);
HWY_EXPORT(join_channels);
HWY_EXPORT(add_channels);

void separate_channels(std::span<const Complex> points, int channels, std::span<Complex> planes) {
    HWY_DYNAMIC_DISPATCH(separate_channels)(points, channels, planes);
}

void join_channels(std::span<const Complex> planes, int channels, std::span<Complex> points) {
    HWY_DYNAMIC_DISPATCH(join_channels)(planes, channels, points);
}

void add_channels(std::span<const Complex> points, std::span<const float> window, std::span<Complex> out) {
    HWY_DYNAMIC_DISPATCH(add_channels)(points, window, out);
}

} // namespace nivora
#endif
