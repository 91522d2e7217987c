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

    /// Levels the samples of `block`, whose envelope may have been revised from its first sample on since the
    /// last call. The first `final_count` of them will not be revised again: the state after them is kept,
    /// and a later block that begins there goes on from it, not from the end of this one. So each level is
    /// the one that a single pass over the envelope as it finally stands gives, however the samples come and
    /// however often the newest are revised. Any other block goes on from the end of the last.
    void process(SampleBlock block, int final_count);

private:
    struct Follower {
        float fast = 0; ///< an average that is quicker than any attack
        float attack1 = 0;
        float attack2 = 0;
        float power = 1;
    };

    float follow(Follower& follower, float input) const;
    void process_parts(SampleBlock block);
    void process_part(SampleBlock block, int part);

    Rings rings_;
    float fast_decay_ = 0;
    float attack_decay_ = 0;
    float release_decay_ = 0;
    int hang_points_ = 0;
    std::array<Follower, 2> followers_;
    std::array<Follower, 2> kept_;
    int kept_at_ = -1; ///< the ring index of the first sample after the kept state, or -1
    // Work space for one part of a block.
    std::vector<float> floor_; ///< the least level: shares of the fast average and of the input
    std::vector<float> window_;
    std::vector<float> prefix_;
    std::vector<float> held_;
};

} // namespace nivora
