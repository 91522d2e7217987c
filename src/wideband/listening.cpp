/*
 * Keeps each row's frequency, mixer bin and marker column together. set_mix1_freq must store the
 * frequency before it calls wg_marker_update, which reads it back.
 */
#include "wideband/listening.h"

#include "core/base/saturate.h"
#include "wideband/waterfall_axis.h"

#include <algorithm>

namespace nivora {

void reset_listening_rows() {
    for (int row = 0; row < MAX_MIX1_CHANNELS; ++row) {
        clear_mix1_row(row);
        marker_shown_x[row] = NO_MARKER;
    }
}

void clear_mix1_row(int row) {
    mix1_freq[row] = NO_FREQUENCY;
    mix1_bin[row] = -1;
    wg_marker_x[row] = NO_MARKER;
}

bool set_mix1_freq(int row, double hz) {
    const bool changed = mix1_freq[row].exchange(hz) != hz;
    // Done even when the frequency is unchanged, so each call restarts the mixer.
    mix1_bin[row] = -1;
    wg_marker_update(row);
    return changed;
}

void wg_marker_update(int row) {
    const double hz = mix1_freq[row];
    const double x = wg_first_x + (hz - wg_first_freq) / wg_hz_per_pixel;
    // A frequency outside the columns shown puts the marker on the nearer edge.
    wg_marker_x[row] = hz < 0 ? NO_MARKER : clamp_to_int(x + 0.5, wg_first_x, wg_last_x);
    if (row == 0 && hz >= 0)
        main_frequency_hook(hz);
}

double limit_listening_freq(double hz) {
    return std::min<double>(hz > wg_lowest_freq ? hz : wg_lowest_freq.load(), wg_highest_freq);
}

} // namespace nivora
