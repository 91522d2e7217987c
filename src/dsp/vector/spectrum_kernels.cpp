// Compiled once for every instruction set.
#include "dsp/vector/spectrum_kernels.h"
#include "dsp/vector/targets.h"

#undef HWY_TARGET_INCLUDE
// This must be the file's own path: foreach_target.h includes the named file again for each
// further instruction set, with HWY_NAMESPACE standing for another namespace each time. A wrong
// path would leave targets without their kernels.
#define HWY_TARGET_INCLUDE "dsp/vector/spectrum_kernels.cpp"
#include <hwy/foreach_target.h>

#include "dsp/vector/complex_vector-inl.h"

#include <hwy/contrib/math/math-inl.h>

// From here to HWY_AFTER_NAMESPACE the compiler may use the instructions of the current target, so
// code that has to run on any processor belongs outside.
HWY_BEFORE_NAMESPACE();
namespace nivora::HWY_NAMESPACE {

// The factors must be at least as many as the bins, since the length is taken from bins alone.
void multiply_bins(std::span<Complex> bins, std::span<const Complex> factors) {
    std::size_t k = 0;
    // Written as a sum because the sizes are unsigned: bins.size() - LANES would wrap round for a
    // span shorter than one vector.
    for (; k + LANES <= bins.size(); k += LANES)
        store_pairs(product(load_pairs(&bins[k]), load_pairs(&factors[k])), &bins[k]);
    // The plain twin takes the bins that are left. With LANES at 8 and 21 bins, the loop handles 0
    // to 15, k ends at 16 and five bins remain; with 16 bins the remainder is empty.
    plain::multiply_bins(bins.subspan(k), factors.subspan(k));
}

void store_power(std::span<const Complex> bins, std::span<float> power) {
    std::size_t k = 0;
    for (; k + LANES <= bins.size(); k += LANES)
        hn::StoreU(norm(load_pairs(&bins[k])), floats, &power[k]);
    plain::store_power(bins.subspan(k), power.subspan(k));
}

// Adds to whatever sum already holds, so a caller that begins a new total has to clear it first.
void multiply_and_add_power(std::span<Complex> bins, std::span<const Complex> factors, std::span<float> sum) {
    std::size_t k = 0;
    for (; k + LANES <= bins.size(); k += LANES) {
        // The product stays in a register for the power below, which is therefore that of the
        // corrected bins and needs no second load.
        const ComplexVector corrected = product(load_pairs(&bins[k]), load_pairs(&factors[k]));
        store_pairs(corrected, &bins[k]);
        hn::StoreU(hn::LoadU(floats, &sum[k]) + norm(corrected), floats, &sum[k]);
    }
    plain::multiply_and_add_power(bins.subspan(k), factors.subspan(k), sum.subspan(k));
}

void store_and_add_power(std::span<const Complex> bins, std::span<float> power, std::span<float> sum) {
    std::size_t k = 0;
    for (; k + LANES <= bins.size(); k += LANES) {
        const FloatVector value = norm(load_pairs(&bins[k]));
        hn::StoreU(value, floats, &power[k]);
        hn::StoreU(hn::LoadU(floats, &sum[k]) + value, floats, &sum[k]);
    }
    plain::store_and_add_power(bins.subspan(k), power.subspan(k), sum.subspan(k));
}

void add_values(std::span<const float> values, std::span<float> sum) {
    std::size_t k = 0;
    for (; k + LANES <= values.size(); k += LANES)
        hn::StoreU(hn::LoadU(floats, &sum[k]) + hn::LoadU(floats, &values[k]), floats, &sum[k]);
    plain::add_values(values.subspan(k), sum.subspan(k));
}

// wide carries the running total from call to call, while sum is only its rounded and limited
// copy.
void slide_sum(std::span<const float> entering, std::span<const float> leaving, float floor,
               std::span<double> wide, std::span<float> sum) {
    // On a target without double vectors the block below drops out, k stays 0 and the plain twin
    // does all the work.
    std::size_t k = 0;
#if HWY_HAVE_FLOAT64
    const hn::ScalableTag<double> doubles;
    const hn::Rebind<float, decltype(doubles)> halves; // as many floats as doubles
    // Counted in doubles, so it is not LANES: a vector holds half as many doubles as floats.
    const std::size_t step = hn::Lanes(doubles);
    const auto least = hn::Set(halves, floor);
    for (; k + step <= entering.size(); k += step) {
        const auto change = hn::PromoteTo(doubles, hn::LoadU(halves, &entering[k])) -
                            hn::PromoteTo(doubles, hn::LoadU(halves, &leaving[k]));
        const auto total = hn::LoadU(doubles, &wide[k]) + change;
        hn::StoreU(total, doubles, &wide[k]);
        // The floor goes into sum and never into wide, or later changes would start from a false
        // total. With wide 3.5, entering 1, leaving 4 and floor 1, wide becomes 0.5 and sum 1; if
        // 4 then enters and 1 leaves, both are 3.5 again.
        hn::StoreU(hn::Max(hn::DemoteTo(halves, total), least), halves, &sum[k]);
    }
#endif
    plain::slide_sum(entering.subspan(k), leaving.subspan(k), floor, wide.subspan(k), sum.subspan(k));
}

// The vector logarithm and std::log10 may differ in the last bits, so a result can depend slightly
// on whether its value falls in the tail.
void log10_values(std::span<const float> values, std::span<float> logs) {
    std::size_t k = 0;
    for (; k + LANES <= values.size(); k += LANES)
        hn::StoreU(hn::Log10(floats, hn::LoadU(floats, &values[k])), floats, &logs[k]);
    plain::log10_values(values.subspan(k), logs.subspan(k));
}

// Most values lie below the limit, so a whole vector is passed over with one comparison.
std::size_t find_above(std::span<const float> values, float limit) {
    const FloatVector level = hn::Set(floats, limit);
    std::size_t k = 0;
    // FindKnownFirstTrue needs at least one true lane, which the AllFalse test ensures. A NaN
    // compares false and is passed over.
    for (; k + LANES <= values.size(); k += LANES)
        if (const auto above = hn::Gt(hn::LoadU(floats, &values[k]), level); !hn::AllFalse(floats, above))
            return k + hn::FindKnownFirstTrue(floats, above);
    // The twin counts from the start of its subspan, hence the added k. When it finds nothing it
    // returns the length of the tail, and the sum is values.size().
    return k + plain::find_above(values.subspan(k), limit);
}

} // namespace nivora::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace nivora {

// Each export builds the table of one kernel's versions, from which the dispatch below chooses. A
// new kernel needs its own export and its own wrapper, both inside HWY_ONCE so that they are
// compiled a single time.
HWY_EXPORT(multiply_bins);
HWY_EXPORT(store_power);
HWY_EXPORT(multiply_and_add_power);
HWY_EXPORT(store_and_add_power);
HWY_EXPORT(add_values);
HWY_EXPORT(slide_sum);
HWY_EXPORT(log10_values);
HWY_EXPORT(find_above);

// The version for the running processor is picked once per call, not per bin, so the cost of the
// choice is spread over the whole span.
void multiply_bins(std::span<Complex> bins, std::span<const Complex> factors) {
    HWY_DYNAMIC_DISPATCH(multiply_bins)(bins, factors);
}

void store_power(std::span<const Complex> bins, std::span<float> power) {
    HWY_DYNAMIC_DISPATCH(store_power)(bins, power);
}

void multiply_and_add_power(std::span<Complex> bins, std::span<const Complex> factors, std::span<float> sum) {
    HWY_DYNAMIC_DISPATCH(multiply_and_add_power)(bins, factors, sum);
}

void store_and_add_power(std::span<const Complex> bins, std::span<float> power, std::span<float> sum) {
    HWY_DYNAMIC_DISPATCH(store_and_add_power)(bins, power, sum);
}

void add_values(std::span<const float> values, std::span<float> sum) {
    HWY_DYNAMIC_DISPATCH(add_values)(values, sum);
}

void slide_sum(std::span<const float> entering, std::span<const float> leaving, float floor,
               std::span<double> wide, std::span<float> sum) {
    HWY_DYNAMIC_DISPATCH(slide_sum)(entering, leaving, floor, wide, sum);
}

void log10_values(std::span<const float> values, std::span<float> logs) {
    HWY_DYNAMIC_DISPATCH(log10_values)(values, logs);
}

std::size_t find_above(std::span<const float> values, float limit) {
    return HWY_DYNAMIC_DISPATCH(find_above)(values, limit);
}

} // namespace nivora
#endif
