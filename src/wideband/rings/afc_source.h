#pragma once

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

/// Puts the first mixer at `block`, to take the transform that is finished there next.
void place_first_mixer(int block);

} // namespace nivora
