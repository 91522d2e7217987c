#pragma once

#include "core/base/ring.h"
#include "core/base/saturate.h"
#include "core/params/ui.h"
#include "wideband/setup/rx_sizes.h"

#include <optional>

// The steps of compute_rx_sizes: each takes the parts that it depends on and returns its own.
namespace nivora {

SampleFormats choose_sample_formats();
/// Nothing when the transforms come from another station in a size that cannot be used here.
std::optional<Fft1Sizes> size_first_fft(const SampleFormats& formats);

/// The first mixer, and the second FFT that it takes its bins from when that is on. The first FFT's overlap
/// is fitted to the mixer's, and genparm's bandwidth reduction to what the mixer can do.
struct FittedMixer {
    Fft1Sizes fft1;
    Fft2Sizes fft2;
    Mix1Sizes mix1;
};
FittedMixer settle_mixer_bandwidth(Fft1Sizes fft1);
/// Without the rings' sizes, which the last step adds.
AfcSizes describe_afc_source(const Fft1Sizes& fft1, const Fft2Sizes& fft2, const Mix1Sizes& mix1);

InputBlockSizes size_input_block(const Fft1Sizes& fft1, const AfcSizes& afc);

// These three exist only with the second FFT on; all 0 without it.
Timf2Sizes size_timf2_ring(const SampleFormats& formats, const Fft1Sizes& fft1, const Fft2Sizes& fft2);
Fft2RingSizes size_fft2_ring(const SampleFormats& formats, const Fft2Sizes& fft2);
StrongMaskSizes size_strong_mask_segments(const Fft1Sizes& fft1);

Timf3Sizes size_timf3_ring(const SampleFormats& formats, const Fft1Sizes& fft1, const Mix1Sizes& mix1,
                           const AfcSizes& afc);
Fft1RingSizes size_fft1_ring(const Fft1Sizes& fft1, const AfcSizes& afc, const InputBlockSizes& input);
PowerSumSizes size_power_sum_ring(const Fft1Sizes& fft1, const Fft1RingSizes& ring);
Timf1Sizes size_timf1_ring(const Fft1Sizes& fft1, const InputBlockSizes& input, const Fft1RingSizes& ring);

AfcSizes with_afc_ring(AfcSizes afc, const Fft2RingSizes& fft2_ring, const Fft1RingSizes& fft1_ring);

inline bool iq_input() {
    return (ui.rx_input_mode & IQ_DATA) != 0;
}

/// The smallest power of two that holds the whole part of `count`, at most 2^30.
inline int ring_size_for(double count) {
    return round_up_to_power_of_2(saturate(count));
}

/// The second FFT's input ring is never larger than this, over all RF channels.
inline constexpr int MAX_TIMF2_VALUES = 1 << 25;

inline int max_timf2_points() {
    return MAX_TIMF2_VALUES / (4 * ui.rx_rf_channels);
}

} // namespace nivora
