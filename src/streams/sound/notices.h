#pragma once

#include "core/base/shared.h"
#include "streams/sound/snd.h"

// Overruns and underruns are shown on the waterfall, and the stream goes on.
namespace nivora {

inline Shared<int> overrun_count;
inline Shared<int> tx_overrun_count;
inline Shared<int> underrun_count;

/// Set once the receiver's output runs steadily. Before that an underrun is no news.
inline Shared<bool> underrun_report;

/// Counts and shows one overrun of an input or one underrun of an output. Not for device callbacks.
void report_lost_samples(SoundRole role);

/// The same for a device callback, which must not draw: the notice waits for show_posted_notices.
void post_lost_samples(SoundRole role);
void show_posted_notices();

/// Says that an input device has stopped working.
void report_sound_error(SoundRole role);

} // namespace nivora
