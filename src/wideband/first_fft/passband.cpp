/*
 * Works out which bins of the first FFT the later stages need and publishes the ranges in shared
 * variables. The shown range comes from the waterfall settings, the processed one equals it or
 * covers everything, and the listening range widens the processed one by a reach that is
 * remembered between calls.
 */
#include "wideband/first_fft/passband.h"

#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "core/params/wg.h"
#include "core/threads/kill.h"
#include "core/threads/locks.h"
#include "wideband/corrections/corrections.h"
#include "wideband/mask/strong_mask.h"
#include "wideband/rings/fft1.h"

#include <algorithm>
#include <numeric>

namespace nivora {
namespace {

constexpr int ERR_PASSBAND_TOO_NARROW = 1057;

void find_calibrated_passband() {
    constexpr float EDGE_LEVEL = 0.5F;
    int first = 0;
    int last = fft1_size - 1;
    // Both loops stop at the ends of the array. If every bin is below the level, `first` ends up
    // above `last` and the width test below fails.
    while (first < fft1_size - 1 && fft1_desired[first] < EDGE_LEVEL)
        ++first;
    while (last > 0 && fft1_desired[last] < EDGE_LEVEL)
        --last;
    fft1_pass_first = first;
    fft1_pass_last = last;
    // With fft1_size = 4096 the ends must be at least 128 bins apart.
    if (last - first < fft1_size / 32)
        nvrerr(ERR_PASSBAND_TOO_NARROW);
    // The starting value 0.0 makes the sum run in double precision.
    fft1_desired_energy = static_cast<float>(
        std::inner_product(fft1_desired.begin(), fft1_desired.end(), fft1_desired.begin(), 0.0));
}

int listening_reach = 0; // bins

void set_listen_range() {
    fft1_listen_first = std::max(fft1_first_bin - listening_reach, 0);
    fft1_listen_last = std::min(fft1_last_bin + listening_reach, fft1_size - 1);
    // The corrections take one edge for both ends, so the smaller margin counts. With 4096 bins,
    // 1000 to 3000 processed and a reach of 100, the margins are 900 and 995 and the edge is 900.
    fft1_edge_bins = std::min<int>(fft1_listen_first, fft1_size - 1 - fft1_listen_last);
}

void set_ranges(int first_shown, int last_shown, bool process_all) {
    wg_first_bin = std::clamp(first_shown, 0, fft1_size - 1);
    // Bounded below by the first bin, so the range holds at least one bin.
    wg_last_bin = std::clamp<int>(last_shown, wg_first_bin, fft1_size - 1);
    fft1_first_bin = process_all ? 0 : wg_first_bin.load();
    fft1_last_bin = process_all ? fft1_size - 1 : wg_last_bin.load();
    fft1_pass_first = 0;
    fft1_pass_last = fft1_size - 1;
    // Restarts the sweep, as its old position may lie outside the new range.
    fft1_sweep_pos = fft1_first_bin;
    set_listen_range();
    weak_signal_gain = 1.0F;
}

} // namespace

void set_fft1_passband() {
    const ScopedLock lock(LOCK_WG_SPECTRUM);
    const bool process_all = second_fft_enabled() || net_sends(NET_SEND_FFT1);
    set_ranges(wg.first_xpoint, wg.first_xpoint + wg.xpoints, process_all);
    // Must follow set_ranges, which opens the passband to all bins and would undo the narrower one
    // found here.
    if (process_all && (calib_flags & CALIB_FILTER))
        find_calibrated_passband();
}

void open_fft1_passband() {
    wg.first_xpoint = 0;
    // The reach is forgotten, so it has to be set again afterwards.
    listening_reach = 0;
    set_ranges(0, fft1_size - 1, true);
}

// Leaves the processed range and the sweep alone. A negative reach counts as 0.
void set_fft1_listening_reach(int bins) {
    const ScopedLock lock(LOCK_WG_SPECTRUM);
    listening_reach = std::max(bins, 0);
    set_listen_range();
}

} // namespace nivora
