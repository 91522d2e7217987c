#pragma once

namespace nivora {

/// Selects bitmap font 1 to 5 and derives the text cell. The frame buffer must exist.
void select_font_size(int scale);

/// The font of `ui.font_scale`. For scale 0 it is that of par_userfont, asked for only if the file is bad.
void select_configured_font();

/// With font scale 0: lets the operator choose the system font, saves the choice and applies it.
void init_user_font();

} // namespace nivora
