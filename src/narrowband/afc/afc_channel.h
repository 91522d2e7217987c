#pragma once

#include "narrowband/afc/afc.h"
#include "narrowband/afc/afc_peaks.h"
#include "narrowband/afc/afc_search.h"

#include <vector>

namespace nivora {

enum class AfcState {
    SEARCH,
    HOLD,  ///< nothing was found; it stays so until the next restart
    FOUND, ///< tracking is about to begin
    TRACKING,
    OFF,
};

/// The track of one listened channel: a frequency for every stored transform.
class AfcChannel {
public:
    explicit AfcChannel(int blocks) : track_(blocks, -1), diff_(blocks), peaks_(blocks) {}

    AfcState afc_state = AfcState::SEARCH;

    AfcTrack track() { return {track_, diff_}; }
    double track_at(int block) const { return track_[wrap(block)]; }
    /// Where the last search ended. The track returns there while no signal is seen.
    double saved_hz() const { return saved_hz_; }

    /// Lays the track along the outcome of a search, or at the listening frequency if it had none.
    void start(const AfcSpectra& spectra, std::optional<FoundSignal> signal, double listening_hz);
    /// A level track.
    void rest_at(const AfcSpectra& spectra, double hz);
    void keep_within_band(const AfcSpectra& spectra);

    /// The blocks from `first` up to the newest have been made anew.
    void forget_peaks(const AfcSpectra& spectra, int first);

    /// Fits the newest peaks and lays the track ahead of the mixer along the fit.
    /// Returns that fit, whose first point is the transform write_block - settings.latency().
    std::optional<DriftLine> afc_track_step(const AfcSpectra& spectra, const AfcSettings& settings);
    /// The peaks of the last step, oldest first.
    std::span<const BlockPeak> fitted_peaks() const { return fitted_; }

private:
    int wrap(int block) const { return block & (static_cast<int>(track_.size()) - 1); }
    void fill_track(const AfcSpectra& spectra, FoundSignal signal);

    std::vector<double> track_;
    std::vector<double> diff_;
    std::vector<BlockPeak> peaks_;
    std::vector<BlockPeak> fitted_;
    double saved_hz_ = -1;
};

} // namespace nivora
