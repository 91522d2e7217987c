#pragma once

#include "core/base/shared.h"
#include "core/memory/memory_block.h"

#include <span>

// Automatic frequency control, as the rest of the receiver sees it. It runs on the narrowband thread.
namespace nivora {

inline Shared<int> afc_delay;   ///< transforms by which the mixer stays behind the AFC
inline Shared<int> afc_latency; ///< transforms that must be stored before the AFC can work
inline bool afc_locked = false;

/// The next transform of the source (fft2 if it is enabled, else fft1) that the AFC has not seen.
inline int afc_last_block = 0;

/// Hz; where the mixer is listening on channel 0, or negative while the AFC has no track. For the displays.
inline Shared<double> afc_tracked_freq = -1.0;
/// The colour of the AFC marker: searching or off, found, tracking.
inline Shared<int> afc_status_colour;

/// One channel's frequencies for the mixer, in Hz and indexed by source transform.
struct AfcTrack {
    std::span<double> fq;
    std::span<double> diff; ///< from each transform to the next
};

AfcTrack afc_track(int channel);

/// Takes in the transform afc_last_block and advances it. Asks for the redraws that follow.
void run_afc();

/// Makes every channel search again, from the source transform `first_block` on.
void restart_afc(int first_block);

inline MemoryBlock afc_block{"afc"};

} // namespace nivora
