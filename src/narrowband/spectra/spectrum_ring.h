#pragma once

#include "dsp/complex.h"
#include "dsp/cross_power.h"

#include <cstdint>
#include <span>

namespace nivora {

/// A view of stored transforms and their powers, whether float or 16-bit, of one RF channel or two.
/// Any block number will do: it is taken round the ring.
struct SpectrumRing {
    int bins = 0;
    int blocks = 0; ///< a power of two
    int channels = 1;
    // Of each pair one is empty.
    std::span<float> floats;
    std::span<std::int16_t> shorts;
    std::span<float> powers;
    std::span<CrossPower> cross_powers;

    /// The transforms that feed the first mixer in this run.
    static SpectrumRing current();

    int wrap(int block) const { return block & (blocks - 1); }
    bool has_bin(int bin) const { return bin >= 0 && bin < bins; }

    Complex value(int block, int bin, int channel) const {
        const std::size_t at = 2 * (cell(block, bin) * channels + channel);
        return shorts.empty() ? Complex(floats[at], floats[at + 1]) : Complex(shorts[at], shorts[at + 1]);
    }

    /// With one channel only x2 is set.
    CrossPower power(int block, int bin) const {
        return channels == 1 ? CrossPower{.x2 = powers[cell(block, bin)]} : cross_powers[cell(block, bin)];
    }

    /// A 16-bit value is truncated and saturates. The stored power stays as it was.
    void store_value(int block, int bin, int channel, Complex value) const;
    void update_power(int block, int bin) const;

private:
    std::size_t cell(int block, int bin) const { return static_cast<std::size_t>(wrap(block)) * bins + bin; }
};

} // namespace nivora
