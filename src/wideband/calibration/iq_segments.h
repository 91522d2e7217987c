#pragma once

#include <complex>
#include <span>
#include <vector>

// The compact form of an I/Q correction, as dsp_<mode>_iqcorr holds it: the 4 x segments points of its
// inverse transform that lie nearest time zero. In both forms a point is one value for each RF channel.
namespace nivora {

/// From one point a bin to 4 x `segments` points. There are at least that many bins.
std::vector<std::complex<float>> iqcal_compact_segments(std::span<const std::complex<float>> per_bin,
                                                        int segments, int channels);

/// The way back, for any number of segments and any power-of-two number of bins.
void iqcal_interpolate_segments(std::span<const std::complex<float>> compact, int channels,
                                std::span<std::complex<float>> per_bin);

} // namespace nivora
