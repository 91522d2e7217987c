#pragma once

#include <span>

namespace nivora {

/// A mean in the making.
struct Mean {
    double sum = 0;
    int count = 0;

    void add(float value, int weight = 1) {
        sum += static_cast<double>(value) * weight;
        count += weight;
    }
    /// Adds those of `values` that lie strictly between the limits.
    Mean& add_between(std::span<const float> values, float low, float high) {
        for (const float value : values)
            if (value > low && value < high)
                add(value);
        return *this;
    }
    Mean& add_below(std::span<const float> powers, float limit) { return add_between(powers, -1, limit); }

    float value() const { return count > 0 ? static_cast<float>(sum / count) : 0; }
};

/// How far the smallest of some averages over `transforms` transforms tends to lie below the true noise.
constexpr float minimum_bias(int transforms) {
    return 1 + 2 / static_cast<float>(transforms);
}

} // namespace nivora
