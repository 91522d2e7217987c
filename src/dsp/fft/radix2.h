#pragma once

#include <complex>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

// The textbook transform, in whatever precision, and the pieces that the other transforms share with it.
namespace nivora {

/// e^(-j 2 pi k / size)
template <class Real>
std::complex<Real> twiddle(long long k, int size) {
    return std::complex<Real>(std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k % size) / size));
}

/// The twiddles of half a turn.
template <class Real>
std::vector<std::complex<Real>> make_twiddles(int size) {
    std::vector<std::complex<Real>> twiddles(size / 2);
    for (int k = 0; k < size / 2; ++k)
        twiddles[k] = twiddle<Real>(k, size);
    return twiddles;
}

/// Calls `exchange` once for every two different indices that are each other's bit reversal.
template <class Exchange>
void for_each_bit_reversed_pair(int size, Exchange exchange) {
    for (int index = 1, reversed = 0; index < size; ++index) {
        int bit = size / 2;
        for (; reversed & bit; bit /= 2)
            reversed ^= bit;
        reversed |= bit;
        if (index < reversed)
            exchange(index, reversed);
    }
}

/// The forward transform in place, by decimation in time.
template <class Real>
void radix2_forward(std::span<std::complex<Real>> data, const std::vector<std::complex<Real>>& twiddles) {
    const int size = static_cast<int>(data.size());
    for_each_bit_reversed_pair(size, [&](int a, int b) { std::swap(data[a], data[b]); });

    for (int span = 1, step = size / 2; span < size; span *= 2, step /= 2)
        for (int group = 0; group < size; group += 2 * span)
            for (int k = 0; k < span; ++k) {
                const auto even = data[group + k];
                const auto odd = data[group + k + span] * twiddles[k * step];
                data[group + k] = even + odd;
                data[group + k + span] = even - odd;
            }
}

} // namespace nivora
