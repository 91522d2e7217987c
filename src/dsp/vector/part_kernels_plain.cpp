/*
 * Scales weak and strong complex values and lays them out as four floats a point, either from one
 * pair of inputs or from the sums of two. Both functions derive the optional weak power from the
 * floats they have just stored, so the store has to come first.
 */
#include "dsp/vector/part_kernels.h"

namespace nivora::plain {

void interleave_parts(std::span<const Complex> weak, std::span<const Complex> strong, float scale, bool add,
                      std::span<float> out, std::span<float> weak_power) {
    for (std::size_t point = 0; point < weak.size(); ++point) {
        float* const stored = &out[4 * point];
        const float values[4] = {weak[point].real(), weak[point].imag(), strong[point].real(),
                                 strong[point].imag()};
        // With `add`, a stored 1 and a value of 4 at scale 0.5 give 3; without it the old content
        // is not read, so `out` may start uninitialised.
        for (int i = 0; i < 4; ++i)
            stored[i] = add ? stored[i] + scale * values[i] : scale * values[i];
        if (!weak_power.empty())
            weak_power[point] = stored[0] * stored[0] + stored[1] * stored[1];
    }
}

void interleave_part_sums(std::span<const Complex> weak, std::span<const Complex> weak_before,
                          std::span<const Complex> strong, std::span<const Complex> strong_before,
                          float scale, std::span<float> out, std::span<float> weak_power) {
    for (std::size_t point = 0; point < weak.size(); ++point) {
        const Complex weak_sum = weak[point] + weak_before[point];
        const Complex strong_sum = strong[point] + strong_before[point];
        float* const stored = &out[4 * point];
        const float values[4] = {weak_sum.real(), weak_sum.imag(), strong_sum.real(), strong_sum.imag()};
        for (int i = 0; i < 4; ++i)
            stored[i] = scale * values[i];
        // The power includes the scale squared: a weak sum of 2+4i at scale 0.5 is stored as 1+2i
        // and gives 5.
        if (!weak_power.empty())
            weak_power[point] = stored[0] * stored[0] + stored[1] * stored[1];
    }
}

} // namespace nivora::plain
