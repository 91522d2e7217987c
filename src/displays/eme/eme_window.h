#pragma once

#include "core/params/eg.h"

namespace nivora {

/// Loads the call database and makes the EME window.
void init_eg();

/// Screen thread.
void show_moon_position();

} // namespace nivora
