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

/// largest[n] = the largest of values[n] to values[n + span], for the values.size() - span windows that fit.
/// `prefix` is work space of values.size().
void sliding_maximum(std::span<const float> values, int span, std::span<float> prefix,
                     std::span<float> largest);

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
    // Work space for one part of a block.
    std::vector<float> floor_; ///< the least level: shares of the fast average and of the input
    std::vector<float> window_;
    std::vector<float> prefix_;
    std::vector<float> held_;
};

} // namespace nivora
