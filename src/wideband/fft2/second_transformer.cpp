/*
 * Rebuilds the full signal from timf2, where each point holds a weak and a strong part, and
 * transforms it. The parts are added and windowed in floats; the transform then runs in floats or
 * in 16 bits, as the setup chose. In fixed point, work_ serves both as input scratch for transform
 * and as output of widen, so the two overwrite each other's contents. The free functions at the
 * end turn finished bins into powers.
 */
#include "wideband/fft2/second_transformer.h"

#include "dsp/vector/channel_kernels.h"
#include "dsp/vector/spectrum_kernels.h"
#include "dsp/windows.h"
#include "wideband/timf2/fixed_point.h"

#include <array>

namespace nivora {
namespace {

// In 16 bits the window is first rounded to whole steps of 1/32768 and then brought back to
// floats. A stored 16384 becomes 0.5 for one channel and 1.0 for two. With a power of 0 the float
// window is used even in 16 bits.
std::vector<float> make_window(const SecondTransformer::Setup& setup, int channels) {
    if (!setup.fft2_mmx || setup.window_power == 0)
        return make_window_float(WINDOW_FULL, setup.fft2_size, setup.window_power);

    // The two-channel 16-bit spectrum is twice as large; stored attenuation settings reckon with that.
    const float unit = static_cast<float>(channels) / 32768;
    std::vector<float> window;
    for (const std::int16_t value : make_window_short(WINDOW_FULL, setup.fft2_size, setup.window_power))
        window.push_back(value * unit);
    return window;
}

/// `PART` values of the weak signal are followed by as many of the strong one.
template <int PART, bool SATURATE, class Sample>
void add_parts(std::span<Sample> values, std::span<const float> window, std::span<float> out) {
    // PART is 2 for one RF channel and 4 for two. With 4, a point takes 8 values, and output i of
    // point 1 is values[8 + i] + values[12 + i].
    for (std::size_t point = 0; point < values.size() / (2 * PART); ++point) {
        std::array<float, PART> sums;
        for (int i = 0; i < PART; ++i)
            sums[i] = values[2 * PART * point + i] + values[2 * PART * point + PART + i];
        const float weight = window[point];
        // The sum is brought to 16 bits before it is weighted, not after: 16-bit parts of 30000
        // and 10000 add up to 40000, beyond what a sample can hold.
        for (int i = 0; i < PART; ++i)
            out[PART * point + i] = weight * (SATURATE ? round_to_16_bits(sums[i]) : sums[i]);
    }
}

// Turns the run-time flag into a template argument, so that it is tested once for a piece and not
// for each value.
template <int PART, class Sample>
void add_parts(std::span<Sample> values, std::span<const float> window, bool saturate, std::span<float> out) {
    if (saturate)
        add_parts<PART, true>(values, window, out);
    else
        add_parts<PART, false>(values, window, out);
}

} // namespace

// One of the two plans is made, so the overload of transform that is called must match fft2_mmx.
// The length of the window serves as the transform size from here on.
SecondTransformer::SecondTransformer(const Setup& setup, Timf2Ring ring)
    : ring_(ring), fixed_point_(setup.fft2_mmx), fft2_window_(make_window(setup, ring.channels())) {
    if (fixed_point_) {
        fft16_ = Fft16::for_second_fft(setup.fft2_size, setup.halvings);
        work_.resize(setup.fft2_size * ring.channels());
    } else {
        fft_ = Fft(setup.fft2_size);
    }
}

void SecondTransformer::transform(int first, std::span<Complex> bins) {
    const int size = static_cast<int>(fft2_window_.size());
    // The shortcut needs one channel and points that do not wrap round the end of the ring.
    // Otherwise load gathers them into `bins`, which is then transformed in place.
    if (const auto points = ring_.unbroken_floats(first, size); ring_.channels() == 1 && !points.empty()) {
        // The weak and the strong value of a point lie side by side: the transform adds them as it reads.
        fft_.inverse_of_sums(as_complex(points), fft2_window_, bins);
        return;
    }
    load(first, bins);
    fft_.inverse(bins, ring_.channels());
}

void SecondTransformer::transform(int first, std::span<Complex16> bins) {
    load(first, work_);
    narrow_to_16_bits(work_, bins);
    fft16_.inverse(bins, ring_.channels());
}

std::span<const Complex> SecondTransformer::widen(std::span<const Complex16> bins) {
    widen_from_16_bits(bins, work_);
    return work_;
}

void SecondTransformer::load(int first, std::span<Complex> points) const {
    // The points may come in several pieces, with `done` points before the present one. If 3000 of
    // 4096 points lie before the ring's end, the second piece starts at window[3000] and, for two
    // channels, at points[6000].
    ring_.for_each_piece(first, static_cast<int>(fft2_window_.size()), [&](auto values, auto, int done) {
        const auto window = std::span(fft2_window_).subspan(done);
        const auto out = as_floats(points.subspan(done * ring_.channels()));
        // add_channels is compiled for float rings alone; 16-bit values go through add_parts,
        // which can saturate.
        if constexpr (std::is_same_v<decltype(values), std::span<float>>)
            if (ring_.channels() == 1)
                return add_channels(as_complex(values), window, as_complex(out));
        if (ring_.channels() == 1)
            add_parts<2>(values, window, fixed_point_, out);
        else
            add_parts<4>(values, window, fixed_point_, out);
    });
}

void measure_bin_power(std::span<const Complex> bins, std::span<float> power, std::span<float> sum) {
    store_and_add_power(bins.first(power.size()), power, sum);
}

void measure_bin_power(std::span<const Complex> bins, std::span<CrossPower> power,
                       std::span<CrossPower> sum) {
    // The channels alternate within a bin: bin 3 is made from bins[6] and bins[7].
    for (std::size_t bin = 0; bin < power.size(); ++bin) {
        power[bin] = cross_power(bins[2 * bin], bins[2 * bin + 1]);
        sum[bin] += power[bin];
    }
}

} // namespace nivora
