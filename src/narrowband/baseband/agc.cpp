#include "narrowband/baseband/agc.h"

#include "core/base/ring.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr double FAST_HALVING_TIME = 0.0005; // s
/// One sample pulls the attack towards at most this multiple of the present power, so a crash of static
/// does not deafen the receiver.
constexpr float MAX_ATTACK_RATIO = 4;
// Whatever the attack, the level keeps above these shares, so that nothing clips.
constexpr float SHARE_OF_FAST = 0.5F;
constexpr float SHARE_OF_INPUT = 0.3F;

/// The largest of the last `span` values, at constant cost: a queue of the samples that may yet be it.
template <class Values>
class SlidingMaximum {
public:
    SlidingMaximum(std::span<int> queue, int span, Values values)
        : queue_(queue), span_(span), values_(values) {}

    float push(int n) {
        while (head_ != tail_ && values_(entry(tail_ - 1)) <= values_(n))
            --tail_;
        entry(tail_++) = n;
        if (n - entry(head_) > span_)
            ++head_;
        return values_(entry(head_));
    }

private:
    int& entry(int position) { return queue_[position & (queue_.size() - 1)]; }

    std::span<int> queue_;
    int span_;
    Values values_;
    int head_ = 0;
    int tail_ = 0;
};

} // namespace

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
    hang_queue_.resize(round_up_to_power_of_2(hang_points_ + 2));
}

void Agc::process(SampleBlock block) {
    for (int part = 0; part < rings_.parts; ++part)
        process_part(block, part);
}

float Agc::follow(Follower& follower, float input) const {
    const auto average = [](float old, float decay, float value) {
        return decay * old + (1 - decay) * value;
    };
    auto& [fast, attack1, attack2, power] = follower;
    fast = average(fast, fast_decay_, input);
    attack1 = std::min(average(attack1, attack_decay_, std::min(input, MAX_ATTACK_RATIO * power)), fast);
    attack2 = std::min(average(attack2, attack_decay_, attack1), fast);
    // The attack grows from the present power, so that must never reach zero in digital silence.
    constexpr float LEAST_POWER = 1e-20F;
    power = std::max({attack2, power * release_decay_, LEAST_POWER});
    return power;
}

void Agc::process_part(SampleBlock block, int part) {
    const auto slot = [&](int n) { return block.at(n) * rings_.parts + part; };
    SlidingMaximum hang(hang_queue_, hang_points_, [&](int n) { return rings_.history[slot(n)]; });
    for (int n = -hang_points_; n < 0; ++n)
        hang.push(n);

    Follower follower = followers_[part];
    for (int n = 0; n < block.count; ++n) {
        const float input = rings_.envelope[slot(n)];
        rings_.history[slot(n)] = follow(follower, input);
        const float power = std::max({hang.push(n), SHARE_OF_FAST * follower.fast, SHARE_OF_INPUT * input});
        store_relaxed(rings_.level[slot(n)], std::sqrt(power));
    }
    followers_[part] = follower;
}

} // namespace nivora
