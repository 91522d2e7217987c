/*
 * Fits the filter that bg asks for into the bins of the third FFT, and writes the widths it really
 * got back to bg. The request is cut to the room there is, then designed, and the baseband stage
 * is sized from the result. All later steps read the new filter, so the design must come first.
 */
#include "narrowband/baseband/filter.h"

#include "core/base/saturate.h"
#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "narrowband/baseband/setup.h"
#include "narrowband/fft3/fft3.h"
#include "narrowband/fft3/shown_spectrum.h"
#include "narrowband/mixer/mix1.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/timf3.h"

#include <algorithm>
#include <ranges>

namespace nivora {
namespace {

/// Beyond this share of the third FFT on either side, the first mixer's taper has left too little.
constexpr double USABLE_SHARE = 0.425;
/// With Morse decoding, the noise is measured in the shown bins beside the filter.
constexpr int BINS_FOR_NOISE = 17;
constexpr int SQUELCH_MIN_HALFWIDTH = 6;

BasebandFilter filter;

int room_for_filter() {
    const int usable = static_cast<int>(USABLE_SHARE * fft3_size - 2);
    if (rx_mode == RX_MODE_FM)
        return usable;
    const int audible = saturate(0.5 * genparm[GP_OUTPUT_SAMPLING_SPEED] / bg_hz_per_point);
    return std::min(usable, net_sends(NET_SEND_BASEB16) ? 2 * audible : audible);
}

FilterRequest requested_filter(int shown_bins) {
    const bool morse = morse_decoding();
    // fit_filter counts a Morse skirt down to its zero, so the noise bins stay clear on each side:
    // 200 shown bins leave a room of 183 at most.
    const int room = morse ? std::min(shown_bins - BINS_FOR_NOISE, room_for_filter()) : room_for_filter();
    const FilterWidths wanted{whole_bins(bg.filter_flat, bg_hz_per_point),
                              whole_bins(0.1 * bg.filter_curved, bg_hz_per_point)};
    FilterRequest request{.widths = fit_filter(wanted, room, morse),
                          .coh_factor = bg.coh_factor,
                          .fir = bg.filter_kind == FILTER_FIR};
    // The FIR is made from the upper half of the response alone, so it could not hold a notch or a
    // shift that makes the two sides differ.
    if (!request.fir) {
        request.notches = bg_notches;
        if (rx_mode == RX_MODE_AM)
            request.shift = bg.filter_shift * (fft3_size / 4 + 8) / 999;
    }
    return request;
}

} // namespace

const BasebandFilter& baseband_filter() {
    return filter;
}

int baseband_filter_reach() {
    // Where the window's far leakage is all that is left, what the filter passes no longer counts.
    constexpr float LEAST_GAIN = 0.001F;
    const std::vector<float>& seen = filter.seen_response;
    const auto passes = [](float gain) { return gain >= LEAST_GAIN; };
    const auto first = std::ranges::find_if(seen, passes);
    // Nothing passes when notches have silenced the filter, or before the first design.
    if (first == seen.end())
        return 0;
    const auto last = std::ranges::find_if(seen | std::views::reverse, passes).base() - 1;
    const auto centre = seen.begin() + std::ssize(seen) / 2;
    return static_cast<int>(std::max(centre - first, last - centre));
}

void make_baseband_filter(int shown_bins) {
    filter = design_filter(requested_filter(shown_bins), fft3_shape());

    const float bin_hz = bg_hz_per_point;
    bg_flat_bins = filter.widths.flat;
    bg.filter_flat = filter.widths.flat * bin_hz;
    // Kept in tenths of a hertz: 3 bins of 8 Hz are stored as 240, which requested_filter turns
    // back into 3.
    bg.filter_curved = 10 * filter.widths.curved * bin_hz;
    bg_filter_bw_hz = static_cast<float>(filter.width_3db * bin_hz);
    bg_filter_bw_nb_bins = bg_filter_bw_hz * afc_bins_per_hz;
    // Half the mean of the two full widths: 100 and 140 bins of 10 Hz give 600 Hz.
    da_lowpass_hz = static_cast<float>(0.25 * (filter.width_3db + filter.width_30db) * bin_hz);
    squelch_usable = filter.halfwidth >= SQUELCH_MIN_HALFWIDTH && 2 * filter.halfwidth < bg_points;

    fit_baseband(mix2_size_for(filter, fft3_shape(), morse_decoding()));
    fit_mix1_reach();
}

} // namespace nivora
