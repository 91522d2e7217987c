#pragma once

#include "core/params/par_file.h"

namespace nivora {

inline constexpr const char* USERINT_FILE = "par_userint";

/// The 54 lines of par_userint, tied to `ui`.
std::vector<Parameter> ui_parameters();

enum class UiFileState { GOOD, MISSING, HAS_ERRORS, UNREADABLE };

/// Fills `ui` from par_userint; anything but a good file leaves all its fields 0. A file that is there but
/// cannot be read is left alone for the run; `error` then tells why.
UiFileState load_par_userint(int* error = nullptr);

/// Empty when saved. Otherwise the lines of the text say why not: a file that its owner made read-only, or
/// one that could not be read at the start, is not replaced, and one that cannot be written is left as it
/// was.
std::string write_par_userint();

} // namespace nivora
