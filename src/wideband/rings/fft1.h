#pragma once

#include "core/base/ring.h"
#include "core/base/ring_buffer.h"
#include "core/base/shared.h"
#include "core/params/genparm.h"
#include "dsp/complex.h"
#include "dsp/cross_power.h"
#include "wideband/setup/rx_sizes.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <span>

// The first FFT and the ring of its transforms. The figures are the run's sizes; they hold for the run.
//
// A transform is fft1_size bins in rising frequency, each with one value per RF channel. It is the complex
// conjugate of the usual spectrum, and for I/Q input zero frequency lies in the middle.
namespace nivora {

inline const int& twice_rf_channels =
    run_sizes.formats.twice_rf_channels; ///< floats of a point, all RF channels

inline const int& fft1_n = run_sizes.fft1.fft1_n;
inline const int& fft1_size = run_sizes.fft1.fft1_size; ///< bins; 2 to the power fft1_n

inline const int& fft1_block = run_sizes.fft1.fft1_block;           ///< floats of one transform
inline const int& fft1_blockbytes = run_sizes.fft1.fft1_blockbytes; ///< bytes of one transform
inline const int& fft1_transforms_per_call = run_sizes.fft1.fft1_transforms_per_call;
/// The transforms are long enough to give way to other threads between.
inline const bool& fft1_yield = run_sizes.fft1.fft1_yield;

inline const int& interleave_points =
    run_sizes.fft1.interleave_points; ///< shared with the previous transform
// The run's sizes start these; a driver may revise them for the rate that the input really has.
inline Shared<int> fft1_new_points;        ///< fft1_size - interleave_points
inline Shared<float> interleave_ratio;     ///< interleave_points / fft1_size
inline Shared<float> timf2_sampling_speed; ///< complex points per second
inline Shared<float> fft1_interval;        ///< s between transforms
/// Per second, before the overlap was fitted to the mixer's.
inline const float& fft1_transform_rate = run_sizes.fft1.fft1_transform_rate;
inline const float& fft1_hz_per_bin = run_sizes.fft1.fft1_hz_per_bin;

/// The inverse of the first FFT's power gain, by which the spectra behind it are put on its scale.
inline double inverse_fft1_gain() {
    return (1 / (genparm[GP_FIRST_FFT_WINDOW] + 0.5) + 1) / fft1_size;
}

/// Transforms that the ring's memory holds, a power of two.
inline const int& fft1_blocks = run_sizes.fft1_ring.fft1_blocks;
/// Of those, the transforms that the writer goes round, a power of two: all of them, unless no reader looks
/// further back than the first mixer's start on live input. Then it goes round only as many as that start
/// may reach back, which stay nearer the processor; the rest of the memory is had all the same.
inline const int& fft1_cycled_blocks = run_sizes.fft1_ring.fft1_cycled_blocks;
inline const int& fft1_bytes = run_sizes.fft1_ring.fft1_bytes; ///< of the ring's memory

/// Who reads the ring of transforms, each following the one before.
enum Fft1Reader : int {
    FFT1_POST, ///< the post-processing: those before it are corrected and ready for use. It holds the
               ///< writer, unless the transforms come from another station
    FFT1_READ, ///< the back-transform, or the first mixer when there is none (or what a test or calibration
               ///< reads in its place). It holds the writer with the second FFT and in a run from a
               ///< recording, and there keeps the writer within a lead of it; live input it peeks at
};

/// A range of bins that includes its last.
struct Fft1Bins {
    int first = 0;
    int last = 0;
};

/// What the ring holds for each block of its memory, fft1_blocks of them, of which it goes round the first
/// fft1_cycled_blocks.
struct Fft1Channels {
    std::span<float> fft1_float; ///< the transforms, fft1_block floats each
    /// The bins at either end that the first FFT left uncorrected when it made the transform there
    /// (fft1_edge_bins as it was then), and the bins that the post-processing then made ready for the first
    /// mixer. Ranges change while transforms wait in the ring, so the mixer asks each one.
    std::span<int> fft1_block_edge;
    std::span<Fft1Bins> fft1_ready_bins;
    /// The AFC and the spur removal work on the first FFT, and need the power of each of its transforms:
    /// fft1_size values for each block, in whichever array suits the number of RF channels. Only in
    /// fft1_afc_mode.
    std::span<float> fft1_power;
    std::span<CrossPower> fft1_xypower;
};

using Fft1Ring = HandledRing<ChannelRing<Fft1Channels, 2>, Fft1Reader>;

/// The ring of transforms, one item a transform. Its writer is the wideband thread, or the network receiver
/// when the transforms come from another station; either begin()s the transforms it fills, so that a peeking
/// reader can tell that its copy was overwritten.
inline Fft1Ring fft1{"fft1",
                     {{FFT1_POST, "post-processing"}, {FFT1_READ, "back-transform or first mixer"}},
                     RingGroup::WIDEBAND};

inline std::span<Complex> fft1_transform(const Fft1Ring& ring, Fft1Ring::Position position) {
    return as_complex(ring.fft1_float.subspan(std::size_t(ring.index(position)) * fft1_block, fft1_block));
}

inline std::span<Complex> fft1_transform(Fft1Ring::Position position) {
    return fft1_transform(fft1, position);
}

/// The transform at a reader's position.
inline std::span<Complex> fft1_transform(const Fft1Ring::Reader& reader) {
    return fft1_transform(reader.ring(), reader.position());
}

/// Transforms in the ring, at most one less than it goes round.
inline int fft1_valid_blocks() {
    return int(std::min<Fft1Ring::Position>(fft1.written(), fft1.mask()));
}

/// A live mixer a whole ring behind may read a record while its block is made again, and then throws away
/// what it copied; each figure is read whole all the same.
inline Fft1Bins fft1_ready_bins_at(const Fft1Ring& ring, int block) {
    Fft1Bins& bins = ring.fft1_ready_bins[block];
    return {std::atomic_ref(bins.first).load(std::memory_order_relaxed),
            std::atomic_ref(bins.last).load(std::memory_order_relaxed)};
}

inline void set_fft1_ready_bins(int block, Fft1Bins ready) {
    Fft1Bins& bins = fft1.fft1_ready_bins[block];
    std::atomic_ref(bins.first).store(ready.first, std::memory_order_relaxed);
    std::atomic_ref(bins.last).store(ready.last, std::memory_order_relaxed);
}

/// The AFC or the spur removal works on the first FFT, which then keeps the power of each transform.
inline const bool& fft1_afc_mode = run_sizes.afc.fft1_afc_mode;

/// A value for each bin, then the same again as of the previous update: see mask/strong_mask.h.
inline std::span<float> fft1_strong_mask;
/// Counted up by the wideband thread after each update of fft1_strong_mask, so that a reader can tell that
/// the mask it copied is still the one in force.
inline Shared<int> fft1_strong_mask_updates;

} // namespace nivora
