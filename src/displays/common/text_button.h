#pragma once

#include "core/screen/button.h"

namespace nivora {

/// As show_button, for a button that lies on top of a picture: it clears its ground first.
void show_text_button(const Button& button, std::string_view text);

} // namespace nivora
