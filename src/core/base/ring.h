#pragma once

namespace nivora {

/// Rounds `size` up to a power of two (1 to 2^30) and returns its base-2 logarithm.
constexpr int make_power_of_2(int& size) {
    int n = 0;
    while (n < 30 && (1 << n) < size)
        ++n;
    size = 1 << n;
    return n;
}

constexpr int round_up_to_power_of_2(int size) {
    make_power_of_2(size);
    return size;
}

} // namespace nivora
