#pragma once

#include <cstdint>

namespace nivora {

inline constexpr int MAX_MORSE_ELEMENTS = 6;
inline constexpr std::uint8_t NO_CHARACTER = 0xF3;
inline constexpr std::uint8_t ONLY_A_BEGINNING = 0xF2; ///< of a longer character

/// Dots (0) and dashes (1) as a binary number, the first element highest. Of a long one only the end is kept.
struct MorsePattern {
    int length = 0;
    unsigned bits = 0;

    friend constexpr MorsePattern operator+(MorsePattern head, MorsePattern tail) {
        const unsigned shifted = tail.length <= MAX_MORSE_ELEMENTS ? head.bits << tail.length : 0;
        return {head.length + tail.length, shifted | tail.bits};
    }
};

inline constexpr MorsePattern DOT_PATTERN{1, 0};
inline constexpr MorsePattern DASH_PATTERN{1, 1};

/// The character's code in the screen font, or one of the two marks above.
std::uint8_t morse_character(MorsePattern pattern);

inline bool is_morse_character(MorsePattern pattern) {
    const std::uint8_t code = morse_character(pattern);
    return code != NO_CHARACTER && code != ONLY_A_BEGINNING;
}

} // namespace nivora
