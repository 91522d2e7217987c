/*
 * Builds strings from printf patterns and fits text to a fixed width.
 */
#include "core/base/format.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace nivora {

std::string format(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    // This pass only measures; a negative result means failure and ends as an empty string.
    const int length = std::vsnprintf(nullptr, 0, pattern, arguments);
    va_end(arguments);

    std::string text(std::max(length, 0), '\0');
    // The first pass used up the argument list, so it is started afresh.
    va_start(arguments, pattern);
    // The extra one is for the terminating zero, which lands in the string's own: "abc" has size 3
    // and needs 4.
    std::vsnprintf(text.data(), text.size() + 1, pattern, arguments);
    va_end(arguments);
    return text;
}

std::string fit_text(std::string text, int width) {
    // A negative width counts as 0 and gives an empty string.
    text.resize(std::max(width, 0), ' ');
    return text;
}

} // namespace nivora
