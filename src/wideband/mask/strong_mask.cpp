/*
 * Decides for each first-FFT bin whether it takes the weak or the strong path, and publishes the
 * result to other threads. An update from the first FFT attenuates the strongest runs and then,
 * once the average is full, marks what stands above the noise; an update from the second FFT adds
 * marks to the same mask. Both end in finish_strong_mask, which unifies the listening region, sets
 * the weak path's gain and stores the mask. They use the shared state without testing it, so
 * start_strong_mask must have run with the second FFT enabled, and release_strong_mask must not
 * have followed.
 */
#include "wideband/mask/strong_mask.h"

#include "core/base/saturate.h"
#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/hg.h"
#include "core/params/mg.h"
#include "core/params/ui.h"
#include "core/params/wg.h"
#include "core/threads/locks.h"
#include "wideband/corrections/corrections.h"
#include "wideband/fft2/fft2_line.h"
#include "wideband/first_fft/passband.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/listening.h"
#include "wideband/mask/noise_marking.h"
#include "wideband/mask/refinement.h"
#include "wideband/mask/strong_runs.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"
#include "wideband/setup/rx_run.h"
#include "wideband/waterfall_axis.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr float HOLD_SECONDS = 1;
constexpr int END_BINS = 2; // at either end of the spectrum; they always take the weak path

/// Values of hg.sellim_par5, which counts only when timf2 holds floats.
enum ListeningLimit { LISTEN_WEAK_TO_20_BITS, LISTEN_WEAK_TO_16_BITS, LISTEN_NEVER_WEAK };

// What carries over from one update to the next. The sizes come from fft1_size at construction, so
// a new size needs a new start.
struct MaskState {
    BinMask mask{fft1_size};
    std::vector<float> weighted_power = std::vector<float>(fft1_size);
    std::vector<float> fft2_bin_power;
    std::vector<float> bin_scale; ///< the waterfall's, as it stood
    // Set at the end of an update and read by the next one from the first FFT; it keeps its value
    // while mix1_freq[0] is negative.
    MaskRange listening;
    int avg_count = 0; ///< transforms in the spectrum average so far
};

std::optional<MaskState> state;

MaskLayout present_layout() {
    return {{fft1_first_bin, fft1_last_bin}, {fft1_pass_first, fft1_pass_last}, strong_mask_seg_bins};
}

float update_interval() {
    return static_cast<float>(wg.avg1num) * fft1_interval;
}

/// What a signal at the highest level allowed in timf2 adds to a power sum.
float strong_threshold() {
    const auto level = static_cast<float>(genparm[GP_SELLIM_MAXLEVEL]);
    // The level is an amplitude, hence the square. A level of 8, 5 transforms, 2 channels and a
    // ratio of 16 give 64 * 10 / 16 = 40.
    return level * level * static_cast<float>(wg.avg1num * ui.rx_rf_channels) /
           static_cast<float>(fft2_fft1_ratio);
}

/// The averaged spectrum with the filter response taken out.
std::span<const float> weigh_average(MaskRange bins) {
    const ScopedLock lock(LOCK_WG_SPECTRUM);
    // Bins outside `bins` must read as zero, not as what an earlier call with a wider range left
    // there.
    std::ranges::fill(state->weighted_power, 0);
    for (int bin = bins.first; bin <= bins.last; ++bin)
        state->weighted_power[bin] = fft1_sums.fft1_avg_power[bin] * wg_waterfall_bin_scale[bin];
    return state->weighted_power;
}

void mark_above_noise(const MaskLayout& layout) {
    const NoiseSearch search{wg.spek_avgnum, hg.sellim_par2 != 0, hg.sellim_par3 == 1};
    const auto power = weigh_average(search.passband_only ? layout.usable : passband_blocks(layout));
    BinMask& mask = state->mask;

    // For a silent spectrum the noise floor keeps its last value and nothing new is marked above
    // it, but the end bins and the holds are still dealt with.
    if (const std::optional<float> noise = find_noise_level(power, layout, search)) {
        const auto parts = static_cast<float>(twice_rf_channels * search.transforms);
        const float end_scale = [] {
            const ScopedLock lock(LOCK_WG_SPECTRUM); // the waterfall's controls change the scale
            return wg_waterfall_bin_scale[0];
        }();
        // Undoes the summing and the scale: a noise of 480 with twice_rf_channels 4, 30 transforms
        // and an end scale of 2 becomes 480 / (120 * 2) = 2.
        fft1_noise_floor = *noise / (parts * end_scale);
        mark_signals(mask, power, *noise * hg.sellim_fft1_sn, layout.usable, hg.sellim_par4 != 0 ? 3 : 4);
    }
    for (int bin = fft1_size - END_BINS; bin < fft1_size; ++bin)
        if (hg.sellim_par8 == 0 || mask.is_weak(bin))
            mask[bin] = BinMask::MARKED;
    mask.apply_hold(hold_updates(HOLD_SECONDS, update_interval()));
}

ListeningRule listening_rule() {
    // hg.sellim_par5 is ignored when timf2 holds integers; the 16-bit limit then applies.
    const int limit = fft1_back_float ? hg.sellim_par5.load() : LISTEN_WEAK_TO_16_BITS;
    const int full_scale = limit == LISTEN_WEAK_TO_20_BITS ? (1 << 19) - 1 : (1 << 15) - 1;
    // An integer division: a highest level of 2000 leaves 32767 / 2000 = 16. With a ratio of 16
    // the headroom is 16 / 4 = 4, so the signal stays weak while its factor is above 1/4.
    const int room = full_scale / genparm[GP_SELLIM_MAXLEVEL];
    return {.always_strong = mg.scale_type == MG_SCALE_SN, // the meter takes the weak path for the noise
            .never_attenuate = limit == LISTEN_NEVER_WEAK,
            .headroom = static_cast<float>(room / std::sqrt(fft2_fft1_ratio))};
}

void finish_strong_mask(const MaskLayout& layout) {
    BinMask& mask = state->mask;
    if (const double hz = mix1_freq[0]; hz >= 0) {
        state->listening = listening_region(hz);
        unify_listening_region(mask, state->listening, listening_rule());
    }
    // Follows the unifying, which can move bins between the paths. With a filter calibration each
    // bin counts by its desired energy, otherwise all bins of the passband count alike.
    weak_signal_gain = calib_flags & CALIB_FILTER
                           ? weak_path_gain(mask, layout.usable, fft1_desired, fft1_desired_energy)
                           : weak_path_gain(mask, layout.passband);
    // Comes before the end bins are overwritten, so what is remembered is the mask without that
    // override.
    mask.remember();

    mask.fill({0, END_BINS - 1}, BinMask::WEAK);
    mask.fill({fft1_size - END_BINS, fft1_size - 1}, BinMask::WEAK);
    // Bins are stored one at a time, so a reader can meet old and new values side by side. The
    // update counter moves only after the last of them.
    for (float* published = fft1_strong_mask.data(); const float value : mask.values())
        store_relaxed(*published++, value);
    ++fft1_strong_mask_updates;
}

} // namespace

MaskRange listening_region(double hz) {
    constexpr int MARGIN = 3; // bins
    // The frequency becomes a second-FFT bin first. Bin 4000 with a ratio of 8 gives centre 500; a
    // filter of 100 bins gives 70 + 3 = 73, a half width of 9 and the region 491 to 509.
    const int centre = clamp_to_int(hz * afc_bins_per_hz, 0, fft2_size - 1) / fft2_fft1_ratio;
    const int fft2_bins =
        clamp_to_int(0.7 * bg_filter_bins(), 0, fft2_size) + (hg.sellim_par6 == 0 ? MARGIN : 0);
    // Even the narrowest filter gets three first-FFT bins on either side of the centre.
    const int half_width = std::max(fft2_bins / fft2_fft1_ratio, MARGIN);
    return {std::max(centre - half_width, 0), std::min(centre + half_width, fft1_size - 1)};
}

void start_strong_mask() {
    fft1_noise_floor = 0.0F;
    // emplace discards any earlier state, so the average count starts again from zero.
    if (second_fft_enabled())
        state.emplace();
}

void release_strong_mask() {
    state.reset();
}

void strong_mask_from_fft1() {
    const MaskLayout layout = present_layout();
    const auto newest_sum =
        fft1_sums.fft1_sumsq.subspan(fft1_sumsq_entry(rx_run().sums.fft1_sumsq_pos, -1), fft1_size);
    // Has to come first, because it resets weak bins that the marking below then sets. The region
    // it may spare is the one found by the previous update.
    attenuate_strong_runs(state->mask, newest_sum, strong_threshold(), layout.usable,
                          hg.sellim_par7 != 0 ? state->listening : MaskRange{});

    // With 5 transforms per sum and an average over 20, noise marking begins at the fourth update.
    // If the average is lengthened while running, marking pauses until the count catches up.
    state->avg_count = std::min<int>(state->avg_count + wg.avg1num, wg.spek_avgnum);
    if (state->avg_count == wg.spek_avgnum)
        mark_above_noise(layout);
    finish_strong_mask(layout);
}

void strong_mask_from_fft2() {
    // hg.sellim_par1 is the index, so the order must match MaskRefinement; the assertion checks
    // only the number.
    constexpr std::array methods{refine_by_median, refine_by_quiet_stretches, refine_by_blocks};
    static_assert(methods.size() == MASK_REFINEMENTS);

    const MaskLayout layout = present_layout();
    const int method = hg.sellim_par1;
    // A method out of range takes no line power and adds no marks, yet the mask is still finished
    // and published.
    if (method >= 0 && method < MASK_REFINEMENTS && take_fft2_line_power(state->fft2_bin_power)) {
        int transforms = 0;
        {
            const ScopedLock lock(LOCK_WG_SPECTRUM); // the waterfall's controls change the scale
            // Copied so that the refinement can run without holding the lock.
            state->bin_scale.assign(wg_waterfall_bin_scale.begin(), wg_waterfall_bin_scale.end());
            transforms = wg.waterfall_avgnum;
        }
        const float line_seconds = static_cast<float>(transforms) * fft2_interval;
        // The hold also spans the time of one line, so marks last until the next line can renew
        // them: 50 transforms of 0.1 s make it 6 s.
        methods[method](state->mask, {state->fft2_bin_power, state->bin_scale, transforms}, layout,
                        {hg.sellim_fft2_sn, hold_updates(HOLD_SECONDS + line_seconds, update_interval())});
    }
    finish_strong_mask(layout);
}

} // namespace nivora
