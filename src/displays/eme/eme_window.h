#pragma once

#include "core/params/eg.h"
#include "core/params/par_file.h"

namespace nivora {

/// Loads the call database and makes the EME window.
void init_eg();

/// Screen thread.
void show_moon_position();

/// The fields of the window's file that follow its edges.
Fields<EmeRecord> eg_file_fields();

} // namespace nivora
