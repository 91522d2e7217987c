#pragma once

#include "core/params/fg.h"
#include "core/params/par_file.h"

// The frequency control window: the hardware's centre frequency and RF gain.
namespace nivora {

/// Reads par_<mode>_fg and places the spectrum on the dial.
void init_fg();

/// Makes the window and tunes the hardware.
void open_fg();

/// Writes par_<mode>_fg, except in a run whose frequency came with the input and which therefore never read
/// it.
void save_fg();

/// Writes the gain into the window. Call it with the screen thread paused.
void show_fg_gain();

/// Writes the centre frequency into the window, if that is open. Screen thread.
void show_fg_frequency();

/// Moves the receiver to the transmit frequency.
void fg_new_center_freq();

/// What follows set_center_freq(), on its caller's thread.
void follow_center_freq(double mhz, CenterFreqFollowUp then);

/// The fields of the window's file that follow its edges.
Fields<FrequencyRecord> fg_file_fields();

} // namespace nivora
