#pragma once

#include <string>

namespace nivora {

/// printf into a string, checked by the compiler.
[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...);

/// Cuts `text` or pads it with blanks to exactly `width` characters.
std::string fit_text(std::string text, int width);

} // namespace nivora
