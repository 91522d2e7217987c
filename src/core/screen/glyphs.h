#pragma once

#include "core/platform/system_font.h"

namespace nivora {

/// Makes `glyphs` the font, after adding the block and the arrows, and derives the text cell.
void install_font(GlyphSet glyphs, int column_gap, int line_gap);

} // namespace nivora
