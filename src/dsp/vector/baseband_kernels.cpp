// Compiled once for every instruction set.
#include "dsp/vector/baseband_kernels.h"
#include "dsp/vector/targets.h"

#undef HWY_TARGET_INCLUDE
// Highway's foreach_target.h includes the path named here again for each further instruction set,
// so it has to remain the path of this very file.
#define HWY_TARGET_INCLUDE "dsp/vector/baseband_kernels.cpp"
#include <hwy/foreach_target.h>

#include "dsp/vector/complex_vector-inl.h"

// Code from here to HWY_AFTER_NAMESPACE is compiled with the instructions of the current target,
// so the two macros must stay paired around the kernels.
HWY_BEFORE_NAMESPACE();
namespace nivora::HWY_NAMESPACE {
namespace {

/// |a|^2 as the plain twin reckons it: the two squares, then their sum.
HWY_INLINE FloatVector exact_norm(FloatVector re, FloatVector im) {
    // norm() of complex_vector-inl.h uses MulAdd, which rounds once where it is fused; here both
    // products must be rounded before the sum to match the twin.
    return hn::Add(hn::Mul(re, re), hn::Mul(im, im));
}

/// The cell of one coordinate, as the plain twin reckons it: offset + middle in floats, clamped to
/// [0, last] with NaN at 0, and truncated.
HWY_INLINE FloatVector cell_of(FloatVector offset, FloatVector middle, FloatVector last) {
    // The comparison fails for NaN as for negative values, so both become 0 before Min sees them.
    // With a size of 8 (middle 4, last 7), an offset of -5 gives 0, 1.5 gives 5 and 3.6 gives 7.
    const FloatVector value = hn::Add(offset, middle);
    return hn::Trunc(hn::Min(hn::IfThenElseZero(hn::Gt(value, hn::Zero(floats)), value), last));
}

} // namespace

// A carrier of 3+4i has the magnitude 5 and becomes 0.6+0.8i; a raw value of 10 then gives 6-8i,
// or 1-8i with `less_carrier`. The other spans must be at least as long as `carrier`.
void detect_coherently(std::span<Complex> carrier, std::span<const Complex> raw, bool less_carrier,
                       float least, std::span<float> amplitude, std::span<Complex> coherent) {
    const FloatVector zero = hn::Zero(floats);
    const FloatVector one = hn::Set(floats, 1.0F);
    const FloatVector floor = hn::Set(floats, least);
    std::size_t i = 0;
    for (; i + LANES <= carrier.size(); i += LANES) {
        const ComplexVector phasor = load_pairs(&carrier[i]);
        const FloatVector magnitude = hn::Sqrt(exact_norm(phasor.re, phasor.im));
        const auto some = hn::Gt(magnitude, zero);
        // `some` is false for a NaN magnitude too, so that lane also stores `least` and keeps its
        // carrier as it was.
        hn::StoreU(hn::IfThenElse(some, magnitude, floor), floats, &amplitude[i]);
        // Lanes of magnitude 0 divide by zero here, and the selections below drop the result. The
        // twin multiplies by the reciprocal as well; dividing each part directly would round
        // differently.
        const FloatVector inverse = hn::Div(one, magnitude);
        const ComplexVector unit{hn::IfThenElse(some, hn::Mul(phasor.re, inverse), phasor.re),
                                 hn::IfThenElse(some, hn::Mul(phasor.im, inverse), phasor.im)};
        store_pairs(unit, &carrier[i]);
        // raw x conj(unit), as re = a c - b (-d), im = a (-d) + b c
        const ComplexVector signal = load_pairs(&raw[i]);
        const FloatVector re = hn::Add(hn::Mul(signal.re, unit.re), hn::Mul(signal.im, unit.im));
        const FloatVector im = hn::Sub(hn::Mul(signal.im, unit.re), hn::Mul(signal.re, unit.im));
        store_pairs({hn::Sub(re, less_carrier ? magnitude : zero), im}, &coherent[i]);
    }
    // Fewer than LANES points are left here, possibly none, in which case the twin gets empty
    // spans.
    plain::detect_coherently(carrier.subspan(i), raw.subspan(i), less_carrier, least, amplitude.subspan(i),
                             coherent.subspan(i));
}

// With scale 1, limit 10 and size 32, the point 30+40i has the length 50 and shrinks to 6+8i. That
// is column 22 and row 24, hence cell 24 x 32 + 22 = 790.
void phase_cells(std::span<const Complex> points, float scale, float limit, int size, std::span<int> cells) {
    constexpr hn::ScalableTag<std::int32_t> integers;
    const FloatVector times = hn::Set(floats, scale);
    const FloatVector edge = hn::Set(floats, limit);
    const FloatVector one = hn::Set(floats, 1.0F);
    // Halved as an integer, like in the twin: a size of 7 puts zero in cell 3.
    const FloatVector middle = hn::Set(floats, static_cast<float>(size / 2));
    const FloatVector last = hn::Set(floats, static_cast<float>(size - 1));
    const FloatVector row = hn::Set(floats, static_cast<float>(size));
    std::size_t i = 0;
    for (; i + LANES <= points.size(); i += LANES) {
        const ComplexVector point = load_pairs(&points[i]);
        const FloatVector re = hn::Mul(times, point.re);
        const FloatVector im = hn::Mul(times, point.im);
        // As the larger magnitude, taken as the plain twin takes it when the real part is NaN.
        const auto outside =
            hn::Or(hn::Gt(hn::Abs(re), edge), hn::AndNot(hn::IsNaN(re), hn::Gt(hn::Abs(im), edge)));
        // The test looks at the larger coordinate, not at the length: with a limit of 10, the
        // point 9+9i keeps its place. Lanes at zero divide by zero, but they are never outside, so
        // they take the factor 1.
        const FloatVector factor = hn::IfThenElse(outside, hn::Div(edge, hn::Sqrt(exact_norm(re, im))), one);
        const FloatVector x = cell_of(hn::Mul(re, factor), middle, last);
        const FloatVector y = cell_of(hn::Mul(im, factor), middle, last);
        // The index is formed in floats, which hold whole numbers exactly up to 2^24, so it is
        // exact for sizes up to 4096. Both cells must be truncated before this, or a fraction of
        // the row would spill into the column.
        hn::StoreU(hn::ConvertTo(integers, hn::Add(hn::Mul(y, row), x)), integers, &cells[i]);
    }
    plain::phase_cells(points.subspan(i), scale, limit, size, cells.subspan(i));
}

} // namespace nivora::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace nivora {

// Makes the table of one function per instruction set from which the dispatch below picks;
// HWY_ONCE keeps it from being defined again on each inclusion.
HWY_EXPORT(detect_coherently);
HWY_EXPORT(phase_cells);

void detect_coherently(std::span<Complex> carrier, std::span<const Complex> raw, bool less_carrier,
                       float least, std::span<float> amplitude, std::span<Complex> coherent) {
    HWY_DYNAMIC_DISPATCH(detect_coherently)(carrier, raw, less_carrier, least, amplitude, coherent);
}

void phase_cells(std::span<const Complex> points, float scale, float limit, int size, std::span<int> cells) {
    HWY_DYNAMIC_DISPATCH(phase_cells)(points, scale, limit, size, cells);
}

} // namespace nivora
#endif
