#pragma once

#include "core/base/ring_waits.h"
#include "core/threads/slots.h"
#include "dsp/cross_power.h"
#include "wideband/setup/rx_sizes.h"

#include <cstdint>
#include <span>

// The spectra that the narrowband side works on: those of the second FFT when it is on, else those of the
// first. Figures hold for the run.
namespace nivora {

inline const int& afc_fft_size = run_sizes.afc.afc_fft_size;     ///< bins
inline const int& afc_fft_blocks = run_sizes.afc.afc_fft_blocks; ///< transforms in the ring
inline const int& afc_fft_block_mask = run_sizes.afc.afc_fft_block_mask;
inline const float& afc_fft_interval = run_sizes.afc.afc_fft_interval; ///< s between transforms
inline const float& spur_hop_ratio = run_sizes.afc.spur_hop_ratio; ///< the share of a transform that is new
inline const float& afc_bins_per_hz = run_sizes.afc.afc_bins_per_hz;

/// The ring's transforms: one of the two is empty.
std::span<float> afc_fft_float();
std::span<std::int16_t> afc_fft_short();
/// Their powers, for one RF channel or for two. The first FFT has them only in fft1_afc_mode.
std::span<float> afc_fft_power();
std::span<CrossPower> afc_fft_xypower();

/// The block after the newest finished transform: where fft2 is written, or where fft1 is post-processed.
int afc_fft_write_block();
/// The block that the first mixer takes next: its place in fft2 or in fft1.
int afc_fft_read_block();

/// Puts `reader` at `block` of its ring of transforms, to take the transform that the writer finishes there
/// next; it may not have been begun yet.
template <class Reader>
void place_reader_at_next(const Reader& reader, int block) {
    const auto next = reader.ring().begun();
    reader.move_to(next - ((next - block) & reader.ring().mask()));
}

/// The spectra finished so far: fft2's written position, or the post-processing's in fft1.
std::int64_t finished_spectra();

/// Sleeps until more than `seen` spectra are finished (finished_spectra()), for a stage that may leave some
/// unread on purpose: on fft2 when the second FFT is on, else on the post-processing's move in fft1, which
/// wakes the sleeper for a batch of them when the stage behind holds the ring (and for what is left before
/// the post-processing waits). Gives up at `deadline`; false then, or when the slot is told to stop or to
/// pause.
bool await_new_spectrum(ThreadSlot slot, std::int64_t seen, RingClock::time_point deadline);

/// Sleeps until a spectrum is finished that the first mixer's reader, in fft2 or in fft1, has not passed:
/// for a stage that reads all there is each time it is woken. Otherwise as await_new_spectrum.
bool await_unread_spectrum(ThreadSlot slot, RingClock::time_point deadline);

/// The same in fft1 alone: for a stage that reads the first FFT's transforms whatever follows them. With no
/// deadline, the sleep ends only for a transform, a stop or a pause.
bool await_unread_fft1_transform(ThreadSlot slot, RingClock::time_point deadline);
bool await_unread_fft1_transform(ThreadSlot slot);

/// For a thread that sleeps on nothing but finished transforms in fft1 that it has not read: as await_rings.
bool await_rings_for_fft1(ThreadSlot slot);

/// Puts the first mixer at `block`, to take the transform that is finished there next.
void place_first_mixer(int block);

} // namespace nivora
