#pragma once

namespace nivora {

/// Fills `bg` from par_<mode>_bg, or with the mode's defaults when that is missing or unsound. The spectrum's
/// foot and the waterfall's zero follow the noise while the file holds those of a new window.
void load_bg();

/// After a waterfall zero has been typed: the waterfall holds it, unless it is that of a new window.
void take_typed_bg_waterfall_zero();

/// The output gain that the mode starts with, and the middle of the gain bar.
float default_output_gain();

/// The widest FM audio, in kHz, that the output rate can carry.
int max_fm_factor();

} // namespace nivora
