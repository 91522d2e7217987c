/*
 * Takes one transform at a time from the fft1 ring through a single BackTransformer and appends
 * the result to timf2, updating a running share of weak bins on the way. The transformer exists
 * only between start_back_transform and release_back_transform, and only with the second FFT
 * enabled. fft1_back_to_timf2 uses it without a check, so it must not be called outside that span.
 */
#include "wideband/timf2/back_transform.h"

#include "core/params/genparm.h"
#include "core/params/readout_flags.h"
#include "wideband/first_fft/passband.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"
#include "wideband/timf2/back_transformer.h"

#include <optional>

namespace nivora {
namespace {

constexpr float ASSUMED_WEAK_FRACTION = 0.75F;
constexpr float WEAK_FRACTION_WEIGHT = 0.02F; // of the newest transform

std::optional<BackTransformer> transformer;

} // namespace

void start_back_transform() {
    if (!second_fft_enabled())
        return;
    timf2_weak_fraction = ASSUMED_WEAK_FRACTION;
    transformer.emplace(BackTransformer::Setup{.fft1_size = fft1_size,
                                               .interleave_points = interleave_points,
                                               .window_power = genparm[GP_FIRST_FFT_WINDOW],
                                               .halvings = genparm[GP_FIRST_BACKWARD_FFT_ATT_N],
                                               .fft1_back_mmx = fft1_back_mmx},
                        Timf2Ring::current());
}

void release_back_transform() {
    transformer.reset();
}

void fft1_back_to_timf2() {
    const MaskRange usable{fft1_first_bin, fft1_last_bin};
    const int mask_update = fft1_strong_mask_updates; // before the mask is read
    const int timf2_weak_count =
        transformer->split(fft1_transform(fft1.reader(FFT1_READ)), fft1_strong_mask, usable, mask_update);
    // The split parts now hold all that is needed of the bins, so the readers' place can move on
    // before the slow write.
    fft1.reader(FFT1_READ).advance(1);
    // Has to come before write(), which turns the same buffers from spectra into time samples.
    if (fft2_mmx && amplitude_margin_display)
        transformer->measure_peaks(timf2_peak);

    const float fraction =
        static_cast<float>(timf2_weak_count) / static_cast<float>(usable.last - usable.first);
    // From 0.75, a transform with a fraction of 1 moves the average to 0.755.
    timf2_weak_fraction += WEAK_FRACTION_WEIGHT * (fraction - timf2_weak_fraction);

    // Taken before begin() moves the position on, so that it marks the start of the new block.
    const std::int64_t start = timf2.begun();
    timf2.begin(timf2_block_values); // the blanker publishes them
    transformer->write(timf2.index(start) / (2 * twice_rf_channels));
}

} // namespace nivora
