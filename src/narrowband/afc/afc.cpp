#include "narrowband/afc/afc.h"

#include "core/base/saturate.h"
#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/pg.h"
#include "core/params/run_state.h"
#include "core/screen/colours.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/redraw.h"
#include "core/threads/kill.h"
#include "narrowband/afc/afc_channel.h"
#include "narrowband/afc/afc_control.h"
#include "narrowband/afc/afc_history.h"
#include "narrowband/mixer/mix1.h"
#include "wideband/listening.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/waterfall_axis.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace nivora {
namespace {

constexpr int ERR_AFC_MEMORY = 1106;

constexpr Colour SEARCHING_COLOUR = YELLOW;
constexpr Colour FOUND_COLOUR = LIGHT_GREEN;
constexpr Colour TRACKING_COLOUR = LIGHT_BLUE;

AfcSettings settings;
SearchMemory search_memory;
std::vector<AfcChannel> channels;
std::pair<double, double> band; // that the tracks were last limited to

/// The spectra as far as `end`, the block after the newest transform taken in. Live, the AFC looks at all
/// that has come; a recording played at full speed brings transforms in bursts whose size is the moment's, so
/// there the AFC looks only at those it has taken in (chain_pace), and follows the same track every time.
AfcSpectra current_spectra(int end) {
    const int written = afc_fft_write_block();
    const int newest = chain_pace.afc_sees_taken_in ? end & afc_fft_block_mask : written;
    const int valid = second_fft_enabled() ? fft2_valid_blocks() : fft1_valid_blocks();
    return {.ring = SpectrumRing::current(),
            .write_block = newest,
            .read_block = afc_fft_read_block(),
            .valid_blocks = std::max(valid - ((written - newest) & afc_fft_block_mask), 0),
            .bins_per_hz = afc_bins_per_hz,
            .lowest_hz = wg_lowest_freq,
            .highest_hz = wg_highest_freq,
            .filter_bins = bg_filter_bins(),
            .polarization = {pol.c1, {pol.c2, pol.c3}}};
}

/// Enters the main channel's steps into the history behind the AFC window.
class GraphWriter {
public:
    void restart(const AfcSpectra& spectra) {
        afc_graph.reset(2 * screen_width);
        write_block_ = spectra.write_block;
        afc_graph_pos_ = settings.latency();
        mixed_ = mixer_position(spectra);
    }

    void record(const AfcSpectra& spectra, const AfcChannel& channel, std::optional<DriftLine> fit) {
        afc_graph_pos_ +=
            spectra.ring.wrap(spectra.write_block - std::exchange(write_block_, spectra.write_block));
        for (; mixed_ < mixer_position(spectra); ++mixed_) {
            const int block = write_block_ - static_cast<int>(afc_graph_pos_ - mixed_);
            afc_graph.edit(mixed_, [&](AfcPoint& point) { point.track = channel.track_at(block); });
        }
        const AfcHistory::Position fit_start = afc_graph_pos_ - settings.latency();
        for (int n = 0; const BlockPeak& peak : channel.fitted_peaks()) {
            afc_graph.edit(fit_start + n, [&](AfcPoint& point) {
                point.peak = peak.hz;
                point.fit = fit ? fit->at(n) : -1;
                point.snr = fit && peak.power > 0 ? std::log10(peak.power / peak.noise) : 0;
            });
            ++n;
        }
        afc_graph.set_span({fit_start, fit_start + settings.fit_points});
    }

private:
    AfcHistory::Position mixer_position(const AfcSpectra& spectra) const {
        return afc_graph_pos_ - spectra.ring.wrap(spectra.write_block - spectra.read_block);
    }

    int write_block_ = 0;
    AfcHistory::Position afc_graph_pos_ = 0; ///< of write_block_
    AfcHistory::Position mixed_ = 0;         ///< the track is entered up to here
};

GraphWriter graph_writer;

/// With two antennas in the adaptive mode, the receiver starts from the polarization found here.
void adopt_signal_polarization(AfcSpectra& spectra, double listening_hz) {
    const auto found = afc_find_polarization(spectra, settings, listening_hz, search_memory);
    if (!found)
        return;
    spectra.polarization = *found;
    pol.c1 = found->x;
    pol.c2 = found->y.real();
    pol.c3 = found->y.imag();
    request_redraw(redraw_pg);
}

void search(int row, AfcSpectra spectra, double listening_hz) {
    // The polarization belongs to the main channel; the others are listened to in the same one.
    if (row == 0 && spectra.ring.channels == 2 && pol.adapt == POL_ADAPTIVE)
        adopt_signal_polarization(spectra, listening_hz);
    AfcChannel& channel = channels[row];
    channel.start(spectra, afc_acquire(spectra, settings, listening_hz, search_memory), listening_hz);
    restart_mix1_channel(row, saturate_round(channel.track_at(spectra.read_block - 1) * spectra.bins_per_hz));
    if (row == 0) {
        afc_status_colour = SEARCHING_COLOUR;
        afc_locked = false;
        graph_writer.restart(spectra);
    }
}

void track(int row, const AfcSpectra& spectra) {
    AfcChannel& channel = channels[row];
    const bool first_step = std::exchange(channel.afc_state, AfcState::TRACKING) == AfcState::FOUND;
    const auto fit = channel.afc_track_step(spectra, settings);
    if (row != 0)
        return;
    graph_writer.record(spectra, channel, fit);
    afc_status_colour =
        !first_step && afc_lock_check(channel.fitted_peaks()) ? TRACKING_COLOUR : FOUND_COLOUR;
    afc_locked = true;
    afc_tracked_freq = channel.track_at(spectra.read_block);
    request_redraw(first_step ? redraw_ag_graph : redraw_ag);
}

void switch_off(int row, const AfcSpectra& spectra, double listening_hz) {
    AfcChannel& channel = channels[row];
    if (channel.afc_state == AfcState::OFF)
        return;
    channel.rest_at(spectra, channel.afc_state == AfcState::SEARCH ? listening_hz : channel.saved_hz());
    channel.afc_state = AfcState::OFF;
    if (row == 0)
        afc_status_colour = SEARCHING_COLOUR;
}

void step_channel(int row, const AfcSpectra& spectra, double listening_hz) {
    AfcChannel& channel = channels[row];
    if (ag.mode == AFC_MODE_OFF)
        return switch_off(row, spectra, listening_hz);
    channel.forget_peaks(spectra, afc_last_block);
    switch (channel.afc_state) {
    case AfcState::SEARCH: return search(row, spectra, listening_hz);
    case AfcState::HOLD: return;
    case AfcState::FOUND:
    case AfcState::TRACKING: return track(row, spectra);
    case AfcState::OFF:
        mix1_freq[row] = channel.saved_hz();
        channel.afc_state = AfcState::SEARCH;
        return;
    }
}

/// The operator may narrow the waterfall, and with it the band, at any time.
void follow_band(const AfcSpectra& spectra) {
    const std::pair now{spectra.lowest_hz, spectra.highest_hz};
    if (std::exchange(band, now) != now)
        for (AfcChannel& channel : channels)
            channel.keep_within_band(spectra);
}

bool allocate_search_memory() {
    const std::int64_t cells = std::int64_t{settings.drift_count} * settings.max_window_bins;
    afc_block.chk_free();
    afc_block.add_memalloc(1, search_memory.sums, cells);
    afc_block.add_memalloc(2, search_memory.cross_sums, afc_fft_xypower().empty() ? 0 : cells);
    return afc_block.memalloc() != 0;
}

} // namespace

void start_afc() {
    ag.mode = AFC_MODE_OFF; // until its window has read the operator's choice
    settings = {};
    afc_delay = afc_latency = 0;
    afc_last_block = 0;
    afc_locked = false;
    afc_tracked_freq = NO_FREQUENCY;
    afc_graph.reset(0);
    if (afc_configured())
        channels.assign(genparm[GP_FIRST_MIXER_NO_OF_CHANNELS], AfcChannel(afc_fft_blocks));
}

void free_afc() {
    afc_block.chk_free();
    channels.clear();
    afc_tracked_freq = NO_FREQUENCY;
}

int apply_afc_settings(int graph_width) {
    settings = make_afc_settings(ag, {.stored_transforms = afc_fft_blocks,
                                      .bins_per_hz = afc_bins_per_hz,
                                      .transform_interval = afc_fft_interval,
                                      .lock_range_hz = genparm[GP_AFC_LOCK_RANGE],
                                      .max_drift_hz_per_minute = genparm[GP_AFC_MAX_DRIFT],
                                      .widest_graph = screen_width,
                                      .graph_width = graph_width});
    if (afc_delay.exchange(settings.delay) != settings.delay && afc_block.allocated())
        ++listen_change_counter; // the chain's delay was planned for the old value
    afc_latency = settings.latency();
    if (!allocate_search_memory()) {
        ag.mode = AFC_MODE_OFF;
        nvrerr(ERR_AFC_MEMORY);
    }
    fit_mix1_reach();
    return settings.avgnum();
}

int afc_reach_bins() {
    if (!afc_configured() || second_fft_enabled())
        return 0;
    // The search sums a window about the frequency along lines of drift that lean away from it.
    const double lean = 0.5 * (settings.drift_count - 1) * settings.drift_step * settings.fit_points;
    const int search = settings.window_bins / 2 + saturate(std::ceil(lean)) + 1;
    // Tracking looks at the peak's bins about the track, and for the noise as many beyond a gap on each
    // side, or both on one side at the end of the spectrum.
    const int gap = saturate(settings.peak_bins + 2.5 * std::min(bg_filter_bins(), settings.lock_bins));
    return std::max(search, 2 * gap + settings.peak_bins);
}

void restart_afc_search() {
    if (!channels.empty())
        channels[0].afc_state = AfcState::SEARCH;
}

void restart_afc(int first_block) {
    afc_last_block = first_block;
    afc_tracked_freq = NO_FREQUENCY;
    for (AfcChannel& channel : channels)
        channel.afc_state = AfcState::SEARCH;
}

AfcTrack afc_track(int channel) {
    const AfcSpectra spectra = current_spectra(afc_last_block);
    follow_band(spectra);
    // A channel that was tuned a moment ago has not been searched yet.
    if (channels[channel].afc_state == AfcState::SEARCH)
        channels[channel].rest_at(spectra, mix1_freq[channel]);
    return channels[channel].track();
}

void run_afc() {
    const AfcSpectra spectra = current_spectra(afc_last_block + 1);
    follow_band(spectra);
    for (int row = 0; row < std::ssize(channels); ++row) {
        if (const double listening_hz = mix1_freq[row]; listening_hz >= 0)
            step_channel(row, spectra, listening_hz);
        else
            channels[row].afc_state = AfcState::SEARCH;
    }
    const bool listening = !channels.empty() && channels[0].afc_state != AfcState::SEARCH;
    afc_tracked_freq = listening ? channels[0].track_at(spectra.read_block) : NO_FREQUENCY;
    if (listening && second_fft_enabled())
        request_redraw(redraw_hg_afc_marker);
    afc_last_block = spectra.ring.wrap(afc_last_block + 1);
}

} // namespace nivora
