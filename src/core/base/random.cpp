#include "core/base/random.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace nivora {

double nvr_random() {
    // Park and Miller's minimal standard generator. Two threads at once may draw the same value.
    static std::atomic<std::uint64_t> seed = 4711;
    const std::uint64_t next = seed.load(std::memory_order_relaxed) * 16807 % 2147483647;
    seed.store(next, std::memory_order_relaxed);
    return static_cast<double>(next) * 0x1p-31;
}

float nvr_gauss(int n) {
    const double angle = 2 * std::numbers::pi * nvr_random();
    const double radius = std::sqrt(-2 * std::log(nvr_random()));
    return static_cast<float>(std::sin(angle) * radius * std::exp2(0.5 * n));
}

} // namespace nivora
