#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace nivora {

/// A text that a device or its library handed over, which may be missing, endless or full of control codes.
inline std::string device_text(const void* text, std::size_t max_length) {
    const auto* characters = static_cast<const char*>(text);
    std::string result = characters ? std::string(characters, strnlen(characters, max_length)) : "";
    std::ranges::replace_if(
        result, [](unsigned char c) { return c < ' '; }, '?');
    return result;
}

/// A serial number as parameter files hold it: padded with blanks, four characters to an integer.
template <std::size_t WORDS>
std::array<int, WORDS> pack_serial(std::string serial) {
    std::array<int, WORDS> words;
    serial.resize(sizeof words, ' ');
    std::memcpy(words.data(), serial.data(), sizeof words);
    return words;
}

} // namespace nivora
