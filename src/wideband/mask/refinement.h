#pragma once

#include "wideband/mask/bin_mask.h"

// Narrow signals that drown in a first-FFT bin but stand out in the finer second FFT. The three methods
// differ in how they find the noise.
namespace nivora {

enum MaskRefinement { REFINE_BY_MEDIAN, REFINE_BY_QUIET_STRETCHES, REFINE_BY_BLOCKS, MASK_REFINEMENTS };

struct FineSpectrum {
    std::span<const float> power;     ///< per second-FFT bin, summed over `transforms`
    std::span<const float> bin_scale; ///< per first-FFT bin: what flattens the filter response
    int transforms;

    int points_per_bin() const { return static_cast<int>(power.size() / bin_scale.size()); }
    /// The flattened power of each first-FFT bin: the mean of its second-FFT bins.
    std::vector<float> coarse_power() const;
};

struct RefinementRule {
    float signal_to_noise; ///< power ratio above which a bin is marked
    int hold;              ///< updates for which it stays so
};

/// Noise is the median of all second-FFT bins; one of them above it marks its first-FFT bin.
void refine_by_median(BinMask& mask, const FineSpectrum& spectrum, const MaskLayout& layout,
                      const RefinementRule& rule);

/// Noise is found for each stretch between strong signals, and then for all of them together.
void refine_by_quiet_stretches(BinMask& mask, const FineSpectrum& spectrum, const MaskLayout& layout,
                               const RefinementRule& rule);

/// Noise is what most blocks agree on. The only method that also unmarks bins, when too many are marked.
void refine_by_blocks(BinMask& mask, const FineSpectrum& spectrum, const MaskLayout& layout,
                      const RefinementRule& rule);

} // namespace nivora
