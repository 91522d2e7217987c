#pragma once

namespace nivora {

/// Calls use(index, n, length) for each run of consecutive indices in a ring of `size` that the `count` items
/// from index `first` on cover, n counting from the first: one run, or two when they cross the ring's end.
template <class Use>
constexpr void for_each_ring_run(int first, int count, int size, Use&& use) {
    for (int n = 0, at = first; n < count; n += size - at, at = 0)
        use(at, n, count - n < size - at ? count - n : size - at);
}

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
