#pragma once

#include "core/screen/window_places.h"

#include <optional>

namespace nivora {

/// Fills `bg` from par_<mode>_bg, or with the mode's defaults when that is missing or unsound. The spectrum's
/// foot and the waterfall's zero follow the noise while the file holds those of a new window. Gives the place
/// that the file held, when it could be read.
std::optional<WindowPlace> load_bg();

/// Below the main waterfall, to the right of the high-resolution graph.
WindowPlace bg_default_place();

/// After a waterfall zero has been typed: the waterfall holds it, unless it is that of a new window.
void take_typed_bg_waterfall_zero();

/// The output gain that the mode starts with, and the middle of the gain bar.
float default_output_gain();

/// The widest FM audio, in kHz, that the output rate can carry.
int max_fm_factor();

} // namespace nivora
