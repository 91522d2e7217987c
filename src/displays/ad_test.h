#pragma once

#include <climits>
#include <cstdint>
#include <span>

// SOUNDCARD TEST MODE: the raw input as a trace across the screen.
namespace nivora {

/// The largest and smallest sample of one component, in 16-bit units (32-bit samples divided by 2048).
struct AdExtremes {
    int max = INT_MIN;
    int min = INT_MAX;
};

/// Widens `extremes` by word `word` of every frame from byte `from` up to byte `to` of the ring, whose
/// size is a power of two. `wide`: 32-bit words, else 16-bit.
void widen_ad_extremes(AdExtremes& extremes, std::span<const std::uint8_t> ring, int from, int to,
                       int framesize, int word, bool wide);

/// The body of THREAD_ADTE.
void adtest_thread();

/// Takes any key of the test screen ('+', '-', 'W', 'P', 'R' and 'C' mean something) and asks for a redraw.
void adtest_key(int key);

} // namespace nivora
