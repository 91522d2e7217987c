/*
 * Averages delays in groups and turns successive averages into small corrections of the resampling
 * ratio.
 */
#include "narrowband/output/delay_regulator.h"

#include <cmath>
#include <utility>

namespace nivora {
namespace {

constexpr int GROUP_SIZE = 15;
constexpr double LOST_SECONDS = 0.5;
constexpr double DRIFT_WEIGHT = 0.5;
constexpr double OFFSET_WEIGHT = 0.2;

} // namespace

bool DelayRegulator::lost(double delay) const {
    // Before a target exists the error is 0, so nothing is lost.
    return std::abs(error(delay)) > LOST_SECONDS;
}

void DelayRegulator::resume(double now) {
    group_start_ = now;
    sum_ = 0;
    count_ = 0;
    previous_.reset();
}

double DelayRegulator::add(double delay, double now) {
    sum_ += delay;
    if (++count_ < GROUP_SIZE)
        return 1;

    const double average = std::exchange(sum_, 0) / std::exchange(count_, 0);
    const double duration = now - std::exchange(group_start_, now);
    if (!target_) {
        target_ = average;
        return 1;
    }
    const std::optional<double> previous = std::exchange(previous_, average);
    // The group that sets the target isn't stored, so corrections begin with the third.
    if (!previous)
        return 1;
    // Averages 0.30 then 0.31 s, target 0.30, over 5 s: 1 - 0.007 / 5 = 0.9986.
    return 1 + (DRIFT_WEIGHT * (*previous - average) + OFFSET_WEIGHT * (*target_ - average)) / duration;
}

} // namespace nivora
