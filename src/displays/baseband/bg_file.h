#pragma once

namespace nivora {

/// Fills `bg` from par_<mode>_bg, or with the mode's defaults when that is missing or unsound.
void load_bg();

/// The output gain that the mode starts with, and the middle of the gain bar.
float default_output_gain();

/// The widest FM audio, in kHz, that the output rate can carry.
int max_fm_factor();

} // namespace nivora
