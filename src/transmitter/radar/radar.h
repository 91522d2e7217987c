#pragma once

#include "transmitter/radar/echo_analysis.h"

// Echoes are analysed while a recording is played, not with live input.
namespace nivora {

/// Begins the analysis for a picture of that size, or, once it runs, fits its picture to that size and keeps
/// the lock. Any thread may call it.
void fit_radar(EchoAnalysis::Size picture);

/// Frees the analysis at the end of a run.
void free_radar();

/// The body of THREAD_RADR.
void radar_thread();

/// A copy of the picture, scaled for the number of echoes that are summed between two redraws.
EchoPicture radar_picture();

} // namespace nivora
