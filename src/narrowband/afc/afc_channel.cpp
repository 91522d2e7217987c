/*
 * Keeps one channel's frequencies in a ring with a slot for each stored transform. start() lays
 * the whole track from the outcome of a search and empties the peaks; afc_track_step() then looks
 * for peaks around that track and lays its newest part anew along their fit. The ring length must
 * be a power of two, because wrap() masks the block number.
 */
#include "narrowband/afc/afc_channel.h"

namespace nivora {

void AfcChannel::fill_track(const AfcSpectra& spectra, FoundSignal signal) {
    // The signal's frequency belongs to age 1, the transform write_block - 1. With 1000 Hz and a
    // drift of 2, ages 0, 1 and 2 get 1002, 1000 and 998 Hz.
    for (int age = 0; age < std::ssize(track_); ++age)
        track_[wrap(spectra.write_block - age)] = spectra.limited(signal.hz + signal.drift * (1 - age));
    std::ranges::fill(diff_, signal.drift / 2);
    saved_hz_ = (track_at(spectra.read_block - 1) + track_at(spectra.read_block)) / 2;
}

void AfcChannel::start(const AfcSpectra& spectra, std::optional<FoundSignal> signal, double listening_hz) {
    fill_track(spectra, signal.value_or(FoundSignal{listening_hz, 0}));
    std::ranges::fill(peaks_, BlockPeak{});
    afc_state = signal ? AfcState::FOUND : AfcState::HOLD;
}

void AfcChannel::rest_at(const AfcSpectra& spectra, double hz) {
    fill_track(spectra, {hz, 0});
}

void AfcChannel::keep_within_band(const AfcSpectra& spectra) {
    for (double& hz : track_)
        hz = spectra.limited(hz);
}

void AfcChannel::forget_peaks(const AfcSpectra& spectra, int first) {
    // An emptied peak has avgnum 0, which makes afc_track_step() look for it again.
    for (int block = wrap(first); block != spectra.write_block; block = wrap(block + 1))
        peaks_[block] = {};
}

std::optional<DriftLine> AfcChannel::afc_track_step(const AfcSpectra& spectra, const AfcSettings& settings) {
    const int first_fitted = spectra.write_block - settings.latency();
    fitted_.clear();
    for (int block = first_fitted; block < first_fitted + settings.fit_points; ++block) {
        // A peak is reused until the averaging changes. It is sought around the old track, so this
        // loop must come before the track is laid anew.
        BlockPeak& peak = peaks_[wrap(block)];
        if (peak.avgnum != settings.avgnum())
            peak = afc_block_peak(spectra, settings, block, track_at(block));
        fitted_.push_back(peak);
    }

    // One step beyond the outermost line of the search, over the whole fit: 10 points, 41 lines
    // and a step of 0.3 give 63 bins, where the outermost line reaches 60.
    const double widest_drift_hz =
        0.5 * settings.fit_points * (settings.drift_count + 1) * settings.drift_step / spectra.bins_per_hz;
    const auto fit = afc_fit_drift(fitted_, settings.min_snr, widest_drift_hz);
    const DriftLine line = fit.value_or(DriftLine{saved_hz_, 0});

    // The mixer's frequency for a transform is that of half a transform before its middle.
    const int unmixed = wrap(spectra.write_block - spectra.read_block);
    // Slots before read_block keep their values; the slot write_block is laid too, one ahead of
    // the newest transform.
    for (int block = spectra.write_block - unmixed; block <= spectra.write_block; ++block)
        track_[wrap(block)] = spectra.limited(line.at(block - first_fitted - 0.5));
    return fit;
}

} // namespace nivora
