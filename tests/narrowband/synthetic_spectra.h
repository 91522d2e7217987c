#pragma once

#include "dsp/fft/radix2.h"
#include "dsp/windows.h"
#include "narrowband/spectra/signal_polarization.h"
#include "narrowband/spectra/spectrum_ring.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace nivora {

struct Carrier {
    double bin;
    double db;        ///< above the noise in one bin
    double drift = 0; ///< bins per transform
    SignalPolarization polarization = {};
    bool keyed = false; ///< on and off by turns, one transform length each
    double phase = 0;
};

/// A ring of half-overlapping transforms, with a sine-squared window, of carriers in noise.
class SyntheticSpectra {
public:
    static constexpr int BINS = 256;
    static constexpr int BLOCKS = 64;
    static constexpr double HOP_RATIO = 0.5;
    static constexpr int WINDOW_POWER = 2;
    static constexpr double NOISE_POWER = 100; ///< in one bin

    explicit SyntheticSpectra(std::vector<Carrier> signals, int channels = 1, bool sixteen_bits = false)
        : carriers(std::move(signals)), floats_(sixteen_bits ? 0 : 2 * BINS * BLOCKS * channels),
          shorts_(sixteen_bits ? 2 * BINS * BLOCKS * channels : 0),
          powers_(channels == 1 ? BINS * BLOCKS : 0),
          cross_powers_(channels == 2 ? BINS * BLOCKS : 0), ring{BINS,    BLOCKS,  channels,     floats_,
                                                                 shorts_, powers_, cross_powers_} {
        advance_time();
    }

    std::vector<Carrier> carriers; ///< may be changed at any time; `bin` is that of the newest sample

    /// Makes the next transform, lets `clean` work on it, and stores its powers. Returns its block.
    template <class Clean>
    int add_transform(Clean clean) {
        advance_time();
        const int block = ring.wrap(made++);
        for (int channel = 0; channel < ring.channels; ++channel) {
            std::vector<ComplexDouble> bins(BINS);
            for (int n = 0; n < BINS; ++n)
                bins[n] = double{window_[n]} * samples_[channel][n];
            radix2_forward<double>(bins, twiddles_);
            for (int bin = 0; bin < BINS; ++bin)
                ring.store_value(block, bin, channel, Complex(std::conj(bins[bin])));
        }
        clean(block);
        for (int bin = 0; bin < BINS; ++bin)
            ring.update_power(block, bin);
        return block;
    }

    int add_transform() {
        return add_transform([](int) {});
    }

    /// Of one channel, in the bins within `reach` of `centre`.
    double power_near(int block, double centre, int reach, int channel = 0) const {
        double sum = 0;
        for (int bin = static_cast<int>(std::lround(centre)) - reach, n = 0; n <= 2 * reach; ++n)
            sum += std::norm(ring.value(block, bin + n, channel));
        return sum;
    }

    int made = 0;

private:
    void advance_time() {
        constexpr int HOP = BINS / 2;
        constexpr double PEAK_BIN_SHARE = 2.0 / 3; // of a carrier's power, with this window
        std::normal_distribution<double> noise(0, std::sqrt(NOISE_POWER / BINS / 2));
        for (auto& samples : samples_) {
            std::shift_left(samples.begin(), samples.end(), HOP);
            std::generate(samples.begin() + HOP, samples.end(), [&] {
                return ComplexDouble{noise(random_), noise(random_)};
            });
        }
        for (Carrier& carrier : carriers) {
            const bool silent = carrier.keyed && made % 4 < 2;
            const double amplitude =
                silent ? 0 : std::sqrt(NOISE_POWER * std::pow(10, carrier.db / 10) / PEAK_BIN_SHARE) / BINS;
            for (int n = HOP; n < BINS; ++n) {
                carrier.bin += carrier.drift / HOP;
                carrier.phase += 2 * std::numbers::pi * carrier.bin / BINS;
                const ComplexDouble value = std::polar(amplitude, carrier.phase);
                samples_[0][n] += double{carrier.polarization.x} * value;
                samples_[1][n] += ComplexDouble(std::conj(carrier.polarization.y)) * value;
            }
        }
    }

    std::mt19937 random_{7};
    std::vector<float> window_ = make_window_float(WINDOW_FULL, BINS, WINDOW_POWER);
    std::vector<ComplexDouble> twiddles_ = make_twiddles<double>(BINS);
    std::array<std::array<ComplexDouble, BINS>, 2> samples_{};
    std::vector<float> floats_;
    std::vector<std::int16_t> shorts_;
    std::vector<float> powers_;
    std::vector<CrossPower> cross_powers_;

public:
    const SpectrumRing ring;
};

} // namespace nivora
