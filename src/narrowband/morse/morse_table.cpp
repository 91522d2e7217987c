#include "narrowband/morse/morse_table.h"

#include <string_view>

namespace nivora {

namespace {

/// One row for each length, indexed by the pattern. '~' is no character and '^' only a beginning.
constexpr std::string_view morse_chars[MAX_MORSE_ELEMENTS] = {
    "ET",
    "IANM",
    "SURWDKGO",
    "HVF\xC6L\xC4PJBXCYZQ\xF6\xF5",
    "54\xF7"
    "3~~!2~^\xC7~~\xC5~1"
    "6=/~~^(~7^~~8~90",
    "~~~~~\xC8~~~~~~?~~~"
    "~~\"~~.~~~~~~~~~~"
    "~-~~~~~~~~;~~)~~"
    "~~~,~~~~:~~~~~~~",
};

static_assert(morse_chars[3].size() == 16 && morse_chars[4].size() == 32 && morse_chars[5].size() == 64);

} // namespace

std::uint8_t morse_character(MorsePattern pattern) {
    if (pattern.length < 1 || pattern.length > MAX_MORSE_ELEMENTS)
        return NO_CHARACTER;
    const char entry = morse_chars[pattern.length - 1][pattern.bits];
    return entry == '~' ? NO_CHARACTER : entry == '^' ? ONLY_A_BEGINNING : entry;
}

} // namespace nivora
