#pragma once

#include <array>
#include <cstdint>

// The last filter of the AD6620 down-converter in the SDR-14 and SDR-IQ: its "RAM coefficient filter".
namespace nivora {

inline constexpr int RCF_SIZE = 256;

/// The decimations of the chip's three stages.
struct Ad6620Decimation {
    int cic2;
    int cic5;
    int rcf;

    int total() const { return cic2 * cic5 * rcf; }
};

/// How many of the coefficients, around the middle one, the chip has time to use.
int rcf_tap_count(Ad6620Decimation decimation);

/// Half the width of the passband, in 256ths of the filter's input rate, after leaving room for its skirts.
/// Negative when there are too few taps for any filter at all.
int rcf_half_width(Ad6620Decimation decimation);

/// A low-pass with Gaussian skirts: symmetric about index 128, which holds the largest 20-bit value.
/// The half width must not be negative.
std::array<std::int32_t, RCF_SIZE> sdr14_rcf_design(Ad6620Decimation decimation);

/// The shift that undoes the gain of a CIC stage of that order, up to the chip's limit.
int cic_scale(int decimation, int order, int limit);

} // namespace nivora
