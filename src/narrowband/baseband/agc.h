#pragma once

#include "narrowband/baseband/sample_block.h"

#include <array>
#include <span>
#include <vector>

namespace nivora {

/// The settings as the operator gives them, each 0 to 9.
struct AgcTimes {
    int attack = 0;  ///< halves in 2^n ms
    int release = 0; ///< halves in 2 x 2^n ms
    int hang = 0;    ///< 10 ms x 1.7^n; 0 is off
};

/// The factor for each sample that halves a value in `seconds`.
float halving_factor(double seconds, double sampling_rate);

/// Turns the peak envelope into the signal level by which the audio output divides.
class Agc {
public:
    /// Each holds `parts` interleaved floats for a sample.
    struct Rings {
        std::span<const float> envelope;
        std::span<float> history; ///< the power after attack and release
        std::span<float> level;   ///< amplitude; another thread reads it with load_relaxed
        int parts = 1;
    };

    Agc() = default;
    Agc(const Rings& rings, const AgcTimes& times, double sampling_rate);

    void process(SampleBlock block);

private:
    struct Follower {
        float fast = 0; ///< an average that is quicker than any attack
        float attack1 = 0;
        float attack2 = 0;
        float power = 1;
    };

    float follow(Follower& follower, float input) const;
    void process_part(SampleBlock block, int part);

    Rings rings_;
    float fast_decay_ = 0;
    float attack_decay_ = 0;
    float release_decay_ = 0;
    int hang_points_ = 0;
    std::array<Follower, 2> followers_;
    std::vector<int> hang_queue_;
};

} // namespace nivora
