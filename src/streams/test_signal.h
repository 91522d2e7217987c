#pragma once

#include "streams/input_format.h"

#include <cstdint>
#include <span>

namespace nivora {

/// What F11 puts in place of the input: a strong tone that sweeps across the band and a weak one that pulses.
class TestSignal {
public:
    struct Settings {
        InputFormat format;
        int direction = 1;
        int attenuation = 0; ///< of the strong tone, in steps of 10 dB
        int noise_level = 0; ///< as added_noise_level
        bool round_down = false;
    };

    /// Writes the same I/Q pair to every RF channel of `block`.
    void write(std::span<std::uint8_t> block, const Settings& settings);

private:
    template <class Sample>
    void write_pairs(std::span<Sample> samples, const Settings& settings, bool weak_tone_on);

    int test_pulse_count_ = 0; ///< blocks into the weak tone's cycle
    double test_sweep_ = 0;    ///< radians a frame above the start of the sweep
    double test_phase_ = 0;
    double test_phase2_ = 0;
};

} // namespace nivora
