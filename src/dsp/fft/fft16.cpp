/*
 * Runs radix-2 transforms on 16-bit integers. The constructor, directly or through one of the two
 * factories, fixes the twiddles and a mask of halving stages. The forward transform reorders the
 * points by bit reversal and then works through the stages, taking the lanes of a point through
 * the same butterfly; the inverse is the forward one between two exchanges of parts.
 */
#include "dsp/fft/fft16.h"

#include "dsp/fft/radix2.h"

#include <algorithm>
#include <bit>

namespace nivora {
namespace {

constexpr int FRACTION_BITS = 15; ///< of a twiddle

// Wide enough for an unclipped turn: -(-32768) does not fit 16 bits.
struct Complex32 {
    int re;
    int im;
};

std::int16_t clip(int value) {
    return static_cast<std::int16_t>(std::clamp(value, INT16_MIN, INT16_MAX));
}

/// Ties go to the even value: a bias of a fraction of a bit would add up to a spur at point 0.
int halve(int value) {
    // The lowest bit is rounded up only if the bit above it is set: 3 gives 2, and so does 5.
    return (value + ((value >> 1) & 1)) >> 1;
}

Complex32 turn(Complex16 value, Complex16 twiddle) {
    if (twiddle.im == 0) // 1 and -j are exact, although the table cannot hold them
        return {value.re, value.im};
    if (twiddle.re == 0)
        return {value.im, -value.re};
    // Adding half a bit rounds to nearest. With twiddles within 32767 either way, even 2 * 32768 *
    // 32767 + 16384 fits an int.
    constexpr int HALF_BIT = 1 << (FRACTION_BITS - 1);
    return {(value.re * twiddle.re - value.im * twiddle.im + HALF_BIT) >> FRACTION_BITS,
            (value.re * twiddle.im + value.im * twiddle.re + HALF_BIT) >> FRACTION_BITS};
}

void butterfly(Complex16& even, Complex16& odd, Complex16 twiddle, bool halved) {
    // Halving comes before clipping, so a sum of 40000 becomes 20000 in a halving stage and 32767
    // in any other.
    const auto scaled = [halved](int value) { return clip(halved ? halve(value) : value); };
    const Complex32 turned = turn(odd, twiddle);
    odd = {scaled(even.re - turned.re), scaled(even.im - turned.im)};
    even = {scaled(even.re + turned.re), scaled(even.im + turned.im)};
}

void exchange_parts(std::span<Complex16> data) {
    for (Complex16& value : data)
        std::swap(value.re, value.im);
}

int stage_count(int size) {
    return std::countr_zero(static_cast<unsigned>(size));
}

// For example, first 3 and count 2 set bits 3 and 4.
unsigned stages_from(int first, int count) {
    return ((1U << count) - 1) << first;
}

} // namespace

Fft16::Fft16(int size, unsigned halved_stages) : size_(size), halved_stages_(halved_stages) {
    const auto fixed = [](double value) {
        return static_cast<std::int16_t>(std::clamp<long>(std::lround(value * 32768), -INT16_MAX, INT16_MAX));
    };
    for (const auto& factor : make_twiddles<double>(size))
        twiddles_.push_back({fixed(factor.real()), fixed(factor.imag())});
}

Fft16 Fft16::for_back_transform(int size, int halvings) {
    // With size 1024 and 3 halvings, stages 5 to 7 halve and 8 and 9 do not. More than 8 halvings
    // start at stage 0 and reach into that tail.
    const int stages = stage_count(size);
    const int unscaled_at_end = 2 + stages % 2;
    halvings = std::clamp(halvings, 0, stages);
    return {size, stages_from(std::max(stages - unscaled_at_end - halvings, 0), halvings)};
}

Fft16 Fft16::for_second_fft(int size, int halvings) {
    const int stages = stage_count(size);
    // Needs a size of at least 4, or the upper limit would fall below 0.
    halvings = std::clamp(halvings, 0, stages - 2);
    return {size, stages_from(stages - halvings, halvings)};
}

void Fft16::forward(std::span<Complex16> data, int lanes) const {
    const auto point = [&](int index) { return data.data() + std::ptrdiff_t(index) * lanes; };
    for_each_bit_reversed_pair(size_,
                               [&](int a, int b) { std::swap_ranges(point(a), point(a + 1), point(b)); });

    // The twiddles cover half a turn of the full size, so shorter spans stride through them: at
    // size 8, span 2 uses entries 0 and 2.
    for (int span = 1, step = size_ / 2; span < size_; span *= 2, step /= 2) {
        const bool halved = (halved_stages_ & span) != 0; // stage i spans 2^i points
        for (int group = 0; group < size_; group += 2 * span)
            for (int k = 0; k < span; ++k)
                for (int lane = 0; lane < lanes; ++lane)
                    butterfly(point(group + k)[lane], point(group + k + span)[lane], twiddles_[k * step],
                              halved);
    }
}

// Exchanging the parts before and after turns the sign as conjugating does, and cannot overflow.
void Fft16::inverse(std::span<Complex16> data, int lanes) const {
    data = data.first(std::size_t(size_) * lanes);
    exchange_parts(data);
    forward(data, lanes);
    exchange_parts(data);
}

} // namespace nivora
