#pragma once

// The cycles through which F7, F8 and F9 step the test modes of the input. Each ends in 0, which is off.
namespace nivora {

/// Noise below the level of 16 is lost in the resolution of any 32-bit source.
constexpr int next_noise_level(int level, bool dword_input) {
    const int first = dword_input ? 16 : 1;
    const int last = dword_input ? 48 : 16;
    return level >= last ? 0 : level < first ? first : level + 1;
}

constexpr int next_test_attenuation(int steps) {
    return (steps + 1) % 13;
}

constexpr int next_truncation_mask(int mask, bool dword_input) {
    const int wider = 2 * mask + 1;
    return wider > (dword_input ? 0x3ffff : 0x3ff) ? 0 : wider;
}

} // namespace nivora
