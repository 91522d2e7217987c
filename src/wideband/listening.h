#pragma once

#include "core/base/hook.h"
#include "core/base/shared.h"
#include "core/params/bg.h"

#include <array>

// The frequencies that the receiver listens on, one for each channel row. Row 0 is the one that is heard.
// Any thread may tune; a value changes in one store.
namespace nivora {

inline constexpr int MAX_MIX1_CHANNELS = 8;

/// Marks a free row. Test with `< 0`.
inline constexpr double NO_FREQUENCY = -1;
inline constexpr int NO_MARKER = -1;

/// Hz above fft1 bin 0.
inline std::array<Shared<double>, MAX_MIX1_CHANNELS> mix1_freq;

/// The bin at which the first mixer works on each row; -1 makes it start the channel afresh.
inline std::array<Shared<int>, MAX_MIX1_CHANNELS> mix1_bin;

/// The screen column of each row's marker in the main spectrum, and the column it was last drawn in.
inline std::array<Shared<int>, MAX_MIX1_CHANNELS> wg_marker_x;
inline std::array<Shared<int>, MAX_MIX1_CHANNELS> marker_shown_x;

/// Told of every new main frequency, for a receiver that can optimise itself around it.
inline Hook<void(double hz)> main_frequency_hook;

/// Frees every row and forgets the markers, as at the start of a run.
void reset_listening_rows();

void clear_mix1_row(int row);

/// Tunes a row and restarts its mixer. Tells whether the frequency is a new one.
bool set_mix1_freq(int row, double hz);

/// Moves the row's marker to its frequency.
void wg_marker_update(int row);

/// `hz` limited to the range that may be listened to.
double limit_listening_freq(double hz);

} // namespace nivora
