#include "narrowband/baseband/agc.h"

#include "core/base/ring.h"
#include "core/base/shared.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr double FAST_HALVING_TIME = 0.0005; // s
/// One sample pulls the attack towards at most this multiple of the present power, so a crash of static
/// does not deafen the receiver.
constexpr float MAX_ATTACK_RATIO = 4; // a power of two, for Agc::follow
// Whatever the attack, the level keeps above these shares, so that nothing clips.
constexpr float SHARE_OF_FAST = 0.5F;
constexpr float SHARE_OF_INPUT = 0.3F;

} // namespace

void sliding_maximum(std::span<const float> values, int span, std::span<float> prefix,
                     std::span<float> largest) {
    // Blocks of span + 1 values from the start: a window that begins at n covers the rest of n's block
    // (the suffix maximum, kept in `largest`) and the start of the next up to n + span (the prefix maximum).
    const int length = static_cast<int>(values.size());
    const int count = length - span;
    const int width = span + 1;
    for (int block = 0; block < length; block += width) {
        const int end = std::min(block + width, length);
        float running = values[block];
        for (int n = block; n < end; ++n)
            prefix[n] = running = std::max(running, values[n]);
    }
    // The suffix maxima first, then the windows in a loop of their own, which the compiler vectorises.
    for (int block = 0; block < count; block += width) {
        const int last = std::min(block + width, length) - 1;
        float running = values[last];
        int n = last;
        for (; n >= count; --n)
            running = std::max(running, values[n]);
        for (; n >= block; --n)
            largest[n] = running = std::max(running, values[n]);
    }
    for (int n = 0; n < count; ++n)
        largest[n] = std::max(largest[n], prefix[n + span]);
}

float halving_factor(double seconds, double sampling_rate) {
    return static_cast<float>(std::exp2(-1 / (seconds * sampling_rate)));
}

Agc::Agc(const Rings& rings, const AgcTimes& times, double sampling_rate)
    : rings_(rings), fast_decay_(halving_factor(FAST_HALVING_TIME, sampling_rate)),
      attack_decay_(halving_factor(std::ldexp(0.001, times.attack), sampling_rate)),
      release_decay_(halving_factor(std::ldexp(0.002, times.release), sampling_rate)) {
    if (times.hang != 0) {
        const auto ring_size = static_cast<double>(rings.history.size()) / rings.parts;
        hang_points_ =
            static_cast<int>(std::min(ring_size / 2, sampling_rate * 0.01 * std::pow(1.7, times.hang)));
    }
}

void Agc::process(SampleBlock block, int final_count) {
    if (block.first == kept_at_)
        followers_ = kept_;
    kept_at_ = -1;
    if (final_count < 0 || final_count > block.count) {
        process_parts(block);
        return;
    }
    process_parts({block.first, final_count, block.mask});
    kept_ = followers_;
    kept_at_ = block.at(final_count);
    process_parts({kept_at_, block.count - final_count, block.mask});
}

void Agc::process_parts(SampleBlock block) {
    if (block.count == 0)
        return;
    for (int part = 0; part < rings_.parts; ++part)
        process_part(block, part);
}

// Inlined, so that the follower stays in registers from one sample to the next.
[[gnu::always_inline]] inline float Agc::follow(Follower& follower, float input) const {
    const auto average = [](float old, float decay, float value) {
        return decay * old + (1 - decay) * value;
    };
    auto& [fast, attack1, attack2, power] = follower;
    fast = average(fast, fast_decay_, input);
    // The attack's share of min(input, MAX_ATTACK_RATIO x power), taken as the smaller of the two shares:
    // the same value, since the ratio is a power of two and rounding keeps the order, but the product
    // with the input is made while the power is still being reckoned.
    const float share = 1 - attack_decay_;
    const float pull = std::min(share * input, share * MAX_ATTACK_RATIO * power);
    attack1 = std::min(attack_decay_ * attack1 + pull, fast);
    attack2 = std::min(average(attack2, attack_decay_, attack1), fast);
    // The attack grows from the present power, so that must never reach zero in digital silence.
    constexpr float LEAST_POWER = 1e-20F;
    power = std::max({attack2, power * release_decay_, LEAST_POWER});
    return power;
}

void Agc::process_part(SampleBlock block, int part) {
    const int parts = rings_.parts;
    const auto slot = [&](int n) { return block.at(n) * parts + part; };
    const int span = hang_points_;
    const auto count = static_cast<std::size_t>(block.count);
    // The history of the sample and the span before it, from which the hang holds the largest.
    window_.resize(count + span);
    floor_.resize(count);
    for (int n = -span; n < 0; ++n)
        window_[n + span] = rings_.history[slot(n)];

    block.for_each_run([&](int first, int start, int length) {
        const float* const envelope = &rings_.envelope[first * parts + part];
        float* const history = &rings_.history[first * parts + part];
        float* const window = &window_[start + span];
        float* const floor = &floor_[start];
        // A copy that nothing else can reach, so that it stays in registers while the rings are written.
        Follower follower = followers_[part];
        for (int n = 0; n < length; ++n) {
            const float input = envelope[n * parts];
            const float power = follow(follower, input);
            history[n * parts] = window[n] = power;
            floor[n] = std::max(SHARE_OF_FAST * follower.fast, SHARE_OF_INPUT * input);
        }
        followers_[part] = follower;
    });

    std::span<const float> held = window_;
    if (span > 0) {
        prefix_.resize(window_.size());
        held_.resize(count);
        sliding_maximum(window_, span, prefix_, held_);
        held = held_;
    }
    // The levels in a loop of their own, which the compiler vectorises, then handed over.
    for (std::size_t n = 0; n < count; ++n)
        floor_[n] = std::sqrt(std::max(held[n], floor_[n]));
    block.for_each_run([&](int first, int start, int length) {
        float* const level = &rings_.level[first * parts + part];
        for (int n = 0; n < length; ++n)
            store_relaxed(level[n * parts], floor_[start + n]);
    });
}

} // namespace nivora
