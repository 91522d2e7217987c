#pragma once

#include "wideband/mask/bin_mask.h"

#include <optional>

// Signals that stand out of the noise in the averaged first-FFT spectrum. They would not overload anything,
// but on the weak path they would hide small pulses and be chopped by the blanker.
namespace nivora {

struct NoiseSearch {
    int transforms = 1;         ///< in the average
    bool passband_only = false; ///< cut the outermost blocks at the edges of the passband
    bool skip_flanks = false;   ///< leave out the quiet blocks at either end
};

/// The bins of the whole blocks that touch the passband.
MaskRange passband_blocks(const MaskLayout& layout);

/// The noise power of one bin, judged by the quietest bins of each block; nothing for a silent spectrum.
std::optional<float> find_noise_level(std::span<const float> power, const MaskLayout& layout,
                                      const NoiseSearch& search);

/// Marks the bins above `level` with their skirts, and the low end of the spectrum for as long as it falls
/// by more than `low_end_slope` from bin to bin.
void mark_signals(BinMask& mask, std::span<const float> power, float level, MaskRange usable,
                  float low_end_slope);

} // namespace nivora
