#pragma once

// The delay-time box and the amplitude-margin box in the lower left corner.
namespace nivora {

/// Set up or clear a box after delay_time_display or amplitude_margin_display was toggled, and switch the
/// other box off. The screen thread must be paused.
void show_delay_times();
void show_amplitude_margins();

/// Screen thread, every 0.2 s: warns of a wrong input rate and fills in the delay-time box if it is on.
void show_rates();

/// Screen thread, every 0.3 s while the margin box is on.
void show_amplitude_margin_values();

} // namespace nivora
