#pragma once

namespace nivora {

inline constexpr const char* VERSION_TEXT = "Nivora-04.15pre";

/// Stands before the version in titles.
inline constexpr const char* WORD_SIZE_TEXT = sizeof(void*) == 8 ? " 64bit" : " 32bit";

} // namespace nivora
