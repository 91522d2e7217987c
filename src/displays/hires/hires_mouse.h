#pragma once

#include "core/screen/button.h"
#include "core/screen/mouse.h"

#include <vector>

// The parts of the high-resolution graph that are not buttons: the curve, the S/N bars and the level bars.
namespace nivora {

MouseAction mouse_on_hg(MousePress press);
int help_on_hg(int x, int y);
std::vector<Button> hg_help_areas();

} // namespace nivora
