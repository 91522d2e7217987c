#pragma once

#include "core/base/ring_buffer.h"
#include "dsp/complex.h"
#include "dsp/cross_power.h"
#include "wideband/setup/rx_sizes.h"

#include <algorithm>
#include <cstdint>
#include <span>

// The second FFT and the ring of its transforms, in the bin order and sign of the first.
// The figures are the run's sizes; they hold for the run.
namespace nivora {

inline const int& fft2_n = run_sizes.fft2.fft2_n;
inline const int& fft2_size = run_sizes.fft2.fft2_size;             ///< bins; 0 when the second FFT is off
inline const int& fft2_fft1_ratio = run_sizes.fft2.fft2_fft1_ratio; ///< its bins in one bin of the first FFT
inline const int& fft2_interleave_points = run_sizes.fft2.fft2_interleave_points;
inline const int& fft2_new_points = run_sizes.fft2.fft2_new_points;
/// timf2 values from one transform to the next.
inline const int& fft2_timf2_step = run_sizes.fft2_ring.fft2_timf2_step;
inline const float& fft2_interleave_ratio = run_sizes.fft2.fft2_interleave_ratio;
inline const float& fft2_interval = run_sizes.fft2.fft2_interval; ///< s between transforms
/// Per second, before the overlap was fitted to the mixer's.
inline const float& fft2_transform_rate = run_sizes.fft2.fft2_transform_rate;
inline const bool& fft2_yield = run_sizes.fft2.fft2_yield;

inline const int& fft2_block_floats = run_sizes.fft2_ring.fft2_block_floats; ///< values of one transform
inline const int& fft2_ring_floats = run_sizes.fft2_ring.fft2_ring_floats;
inline const int& fft2_ring_mask = run_sizes.fft2_ring.fft2_ring_mask;

/// A 16-bit version: fft2_short exists, not fft2_float.
inline const bool& fft2_mmx = run_sizes.formats.fft2_mmx;

/// What the ring holds: the transforms, fft2_block_floats values each, in one type or the other, and
/// the power of every bin of every block with its sum since the last waterfall line, the first of each pair
/// with one RF channel and the second with two.
struct Fft2Channels {
    std::span<float> fft2_float;
    std::span<std::int16_t> fft2_short;
    std::span<float> fft2_power;
    std::span<CrossPower> fft2_xypower;
    std::span<float> fft2_power_sum;
    std::span<CrossPower> fft2_xypower_sum;
};

/// Who reads the ring of transforms.
enum Fft2Reader : int {
    FFT2_MIX1,    ///< the first mixer: it holds the second FFT in a run from a recording, and peeks at live
                  ///< input
    FFT2_NETWORK, ///< the network sender, when it sends fft2; peeks, and sends parts of transforms
};

using Fft2Ring = HandledRing<ChannelRing<Fft2Channels, 2>, Fft2Reader>;

/// The ring of transforms, one item a transform. Its writer is the second FFT, which waits for the first
/// mixer only in fast playback.
inline Fft2Ring fft2{
    "fft2", {{FFT2_MIX1, "first mixer"}, {FFT2_NETWORK, "network sender"}}, RingGroup::WIDEBAND};

inline std::span<Complex> fft2_transform(const Fft2Ring& ring, int block) {
    return as_complex(ring.fft2_float.subspan(std::size_t(block) * fft2_block_floats, fft2_block_floats));
}

/// Transforms in the ring, at most one less than it holds.
inline int fft2_valid_blocks() {
    return int(std::min<Fft2Ring::Position>(fft2.written(), fft2.mask()));
}

// The strong-signal mask looks for the noise floor in segments of the first FFT.
inline const int& strong_mask_seg_bins = run_sizes.strong_mask.strong_mask_seg_bins;
inline const int& strong_mask_segs = run_sizes.strong_mask.strong_mask_segs;

} // namespace nivora
