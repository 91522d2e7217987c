#pragma once

namespace nivora {

/// The G key: freezes the screen, asks for a name and saves the picture as a GIF among the recordings.
void save_gif_screen();

} // namespace nivora
