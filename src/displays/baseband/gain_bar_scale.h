#pragma once

// The scale of the output-gain bar, in dB from the mode's default gain, over the bar's height from 0 at its
// foot to 1 at its top. It is fine in the middle, where the ear works, and coarser towards the ends, which
// reach far enough for any input level that the A/D margin calls healthy.
namespace nivora {

inline constexpr double GAIN_BAR_REACH_DB = 60; ///< from the middle to either end

double gain_bar_db(double height);
/// The inverse, within 0 … 1.
double gain_bar_height(double db);

} // namespace nivora
