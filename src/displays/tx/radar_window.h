#pragma once

// The radar window `rg`: echo delay upwards, Doppler shift across.
namespace nivora {

void init_rg();

/// The screen thread calls it for redraw_rg.
void draw_rg_picture();

} // namespace nivora
