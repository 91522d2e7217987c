#pragma once

#include "core/params/par_file.h"

namespace nivora {

inline constexpr const char* USERINT_FILE = "par_userint";

/// The 54 lines of par_userint, tied to `ui`.
std::vector<Parameter> ui_parameters();

enum class UiFileState { GOOD, MISSING, HAS_ERRORS };

/// Fills `ui` from par_userint; anything but a good file leaves all its fields 0.
UiFileState load_par_userint();

/// A file that cannot be written is a fatal error.
void write_par_userint();

} // namespace nivora
