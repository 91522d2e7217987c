#pragma once

#include "narrowband/afc/afc_settings.h"
#include "narrowband/afc/afc_spectra.h"

#include <optional>

// The search for a signal near the listening frequency.
namespace nivora {

/// Room for drift_count x window_bins cells. `cross_sums` is needed only to find a polarization.
struct SearchMemory {
    std::span<float> sums;
    std::span<CrossPower> cross_sums;
};

struct FoundSignal {
    double hz;    ///< in the newest transform
    double drift; ///< Hz per transform
};

/// The best signal in the polarization of `spectra`, if it stands far enough out of the noise.
std::optional<FoundSignal> afc_acquire(const AfcSpectra& spectra, const AfcSettings& settings,
                                       double listening_hz, SearchMemory memory);

/// The polarization of the best signal of any polarization, on the same condition.
std::optional<SignalPolarization> afc_find_polarization(const AfcSpectra& spectra,
                                                        const AfcSettings& settings, double listening_hz,
                                                        SearchMemory memory);

} // namespace nivora
