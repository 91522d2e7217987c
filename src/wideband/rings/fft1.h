#pragma once

#include "core/base/ring.h"
#include "core/base/ring_lap.h"
#include "dsp/complex.h"
#include "dsp/cross_power.h"

#include <span>

// The first FFT and the ring of its transforms. compute_rx_sizes sets the figures; they hold for the run.
//
// A transform is fft1_size bins in rising frequency, each with one value per RF channel. It is the complex
// conjugate of the usual spectrum, and for I/Q input zero frequency lies in the middle.
namespace nivora {

inline int twice_rf_channels = 2; ///< floats of one complex point over all RF channels

inline int fft1_n = 0;
inline int fft1_size = 0;       ///< bins; 2 to the power fft1_n
inline int fft1_block = 0;      ///< floats of one transform
inline int fft1_blockbytes = 0; ///< bytes of one transform
inline int fft1_transforms_per_call = 1;
inline bool fft1_yield = false; ///< the transforms are long enough to give way to other threads between

inline int interleave_points = 0;          ///< shared with the previous transform
inline Shared<int> fft1_new_points;        ///< fft1_size - interleave_points
inline Shared<float> interleave_ratio;     ///< interleave_points / fft1_size
inline Shared<float> timf2_sampling_speed; ///< complex points per second; a driver may revise it
inline Shared<float> fft1_interval;        ///< s between transforms; likewise
inline float fft1_transform_rate = 0;      ///< per second, before the overlap was fitted to the mixer's
inline float fft1_hz_per_bin = 0;

inline int fft1_blocks = 0; ///< transforms that the ring's memory holds, a power of two
/// Of those, the transforms that the writer goes round, a power of two: all of them, unless no reader looks
/// further back than the first mixer's start on live input. Then it goes round only as many as that start
/// may reach back, which stay nearer the processor; the rest of the memory is had all the same.
inline int fft1_cycled_blocks = 0;
inline int fft1_block_mask = 0; ///< fft1_cycled_blocks - 1: every position in the ring is masked with it
inline int fft1_bytes = 0;      ///< of the ring's memory
inline std::span<float> fft1_float;

// Positions, counted in transforms. Each follows the one above it.
inline RingPos fft1_write_block; ///< by the wideband thread, or by the network receiver
inline RingPos fft1_post_block;  ///< by fft1_postprocess: those before it are corrected and ready for use
inline RingPos fft1_read_block;  ///< by the back-transform, or by the first mixer when there is none
inline Shared<int> fft1_filled_blocks; ///< valid transforms in the ring, at most fft1_block_mask
/// By whoever fills the ring: live input does not wait for the first mixer, which checks against this
/// that the blocks it copied were not being filled again.
inline BegunCount fft1_begun;

inline std::span<Complex> fft1_transform(int block) {
    return as_complex(fft1_float.subspan(std::size_t(block) * fft1_block, fft1_block));
}

/// Moves fft1_write_block past `count` transforms that are in place.
inline void publish_fft1_transforms(int count) {
    const int filled = fft1_filled_blocks + count;
    fft1_filled_blocks = filled < fft1_block_mask ? filled : fft1_block_mask;
    ring_advance(fft1_write_block, count, fft1_block_mask);
}

/// The AFC and the spur removal work on the first FFT, and need the power of each of its transforms:
/// fft1_size values for each block of the ring, in whichever array suits the number of RF channels.
inline bool fft1_afc_mode = false;
inline std::span<float> fft1_power;
inline std::span<CrossPower> fft1_xypower;

/// A value for each bin, then the same again as of the previous update: see mask/strong_mask.h.
inline std::span<float> fft1_strong_mask;
/// Counted up by the wideband thread after each update of fft1_strong_mask, so that a reader can tell that
/// the mask it copied is still the one in force.
inline Shared<int> fft1_strong_mask_updates;

} // namespace nivora
