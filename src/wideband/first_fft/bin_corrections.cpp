/*
 * Corrects a first-FFT transform in place. Image cancelling and axis reversal both work on pairs
 * of bins at equal distances from the centre, which one helper enumerates; channel scaling goes
 * through the bins one by one.
 */
#include "wideband/first_fft/bin_corrections.h"

#include <algorithm>

namespace nivora {
namespace {

/// Calls `visit` with the indices of every value below the centre bin and of its mirror image.
template <class Visit>
void for_each_mirror_pair(std::span<Complex> transform, int channels, int edge, Visit visit) {
    const int bins = static_cast<int>(transform.size()) / channels;
    // Starts at 1 because bin 0 has no partner. With 8 bins and no edge the pairs are 1 and 7, 2
    // and 6, 3 and 5; bins 0 and 4 are not visited.
    for (int channel = 0; channel < channels; ++channel)
        for (int bin = std::max(edge, 1); bin < bins / 2; ++bin)
            visit(bin * channels + channel, (bins - bin) * channels + channel);
}

} // namespace

void cancel_images(std::span<Complex> transform, std::span<const Complex> leakage, int channels, int edge) {
    for_each_mirror_pair(transform, channels, edge, [&](int below, int above) {
        // Both values are fetched first, since each correction needs the other bin uncorrected.
        // The factor for a bin is stored at its mirror image.
        const Complex low = transform[below];
        const Complex high = transform[above];
        transform[below] = low - leakage[above] * std::conj(high);
        transform[above] = high - std::conj(leakage[below] * low);
    });
}

void mirror_bins(std::span<Complex> transform, int channels, int edge) {
    for_each_mirror_pair(transform, channels, edge, [&](int below, int above) {
        const Complex low = transform[below];
        transform[below] = parts_exchanged(transform[above]);
        transform[above] = parts_exchanged(low);
    });
    // The first bin and the centre bin are their own images.
    for (const std::size_t bin_start : {std::size_t{0}, transform.size() / 2})
        for (Complex& value : transform.subspan(bin_start, channels))
            value = parts_exchanged(value);
}

void scale_second_channel(std::span<Complex> transform, Complex factor, int edge) {
    // For two interleaved channels, hence half as many bins as values. With 16 values and an edge
    // of 2, indices 5, 7, 9 and 11 are scaled.
    for (int bin = edge; bin < std::ssize(transform) / 2 - edge; ++bin)
        transform[2 * bin + 1] *= factor;
}

} // namespace nivora
