#pragma once

#include "core/params/wg.h"
#include "core/screen/window_places.h"
#include "displays/common/waterfall_colours.h"
#include "displays/waterfall/zoom.h"

#include <optional>

// The record `wg`: its file, its defaults and limits, and the factors that follow from it.
namespace nivora {

/// Text columns left and right of the frequency axis.
inline constexpr int WG_LEFT_MARGIN = 4;
inline constexpr int WG_RIGHT_MARGIN = 2;

/// The waterfall's zero and the spectrum's foot follow the noise floor while they are those of a new window,
/// and hold once the operator has set them. The file keeps those of a new window in place of levels that the
/// noise has set, so that the next run follows too. The screen thread moves them.
inline Shared<bool> wg_waterfall_follows{true};
inline Shared<bool> wg_spectrum_follows{true};

/// Reads par_<mode>_wg. Scales, horizontal and vertical layout each fall back to their defaults on their own.
/// Gives the place that the file held, when it could be read.
std::optional<WindowPlace> read_wg();
void save_wg();

/// After a zero has been typed: the waterfall holds it, unless it is that of a new window.
void take_typed_wg_zero();

/// Where a fresh folder has the window on this screen: along the top, as wide as the screen or the spectrum.
WindowPlace wg_default_place();

/// Whether the stored zoom is the one that a fresh folder gives the axis it fills.
bool zoom_is_default();
/// That zoom for the axis of the present width.
void take_default_zoom();

Zoom stored_zoom();
void store_zoom(const Zoom& zoom);

int wg_min_width();
int wg_highest_border();
int wg_lowest_border();

/// Whether a spectrum can be drawn with these.
bool valid_db_scale(float yzero, float yrange);

/// Makes the averaging numbers multiples of `wg.avg1num` that the ring of power sums can hold.
void wg_average_limits();

/// Sets `wg_power_scale` and `wg_waterfall_bin_scale`. The caller holds the lock of the line store.
void wg_scale_factors();

/// What turns the averaged power of a pixel into the power shown in the spectrum.
double wg_spectrum_scale();

ColourScale wg_waterfall_scale();

} // namespace nivora
