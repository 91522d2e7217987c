#pragma once

#include "narrowband/afc/afc_settings.h"
#include "narrowband/afc/afc_spectra.h"

#include <optional>

// Tracking: the peak near the track in each transform, and a straight line through the peaks.
namespace nivora {

struct BlockPeak {
    int avgnum = 0;  ///< of the average it was found in; 0 until it has been looked for
    float power = 0; ///< above the noise; 0 when there is no peak
    float noise = 0; ///< per bin
    double hz = -1;

    /// By how many times the noise it exceeds the noise.
    double excess() const { return power > noise && noise > 0 ? (power - noise) / noise : 0; }
};

/// Looks near `track_hz` in the average of the transforms around `block`.
BlockPeak afc_block_peak(const AfcSpectra& spectra, const AfcSettings& settings, int block, double track_hz);

struct DriftLine {
    double hz;    ///< at the first peak
    double drift; ///< Hz per transform

    double at(double transforms) const { return hz + drift * transforms; }
};

/// A sloping line if it explains the peaks clearly better than a level one. Peaks further than
/// `tolerance_hz` from their mean have no say in the slope. Nothing when the peaks are too weak.
std::optional<DriftLine> afc_fit_drift(std::span<const BlockPeak> peaks, float min_snr, double tolerance_hz);

/// Whether any of the peaks stands clear of the noise, beyond what averaging noise could give.
bool afc_lock_check(std::span<const BlockPeak> peaks);

} // namespace nivora
