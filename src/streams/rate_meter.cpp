#include "streams/rate_meter.h"

#include "core/platform/clock.h"
#include "streams/input_block.h"
#include "streams/sound/snd.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr double PERIOD_SECONDS = 0.2;
constexpr int SETTLING_PERIODS = 2; // a device delivers its first blocks in a burst
constexpr int FIRST_REPORT_PERIOD = 26;

} // namespace

RateMeter::RateMeter()
    : block_frames_(snd[RXAD].block_frames),
      blocks_per_period_(std::max(1, static_cast<int>(PERIOD_SECONDS * snd[RXAD].interrupt_rate))) {}

void RateMeter::count_block() {
    if (reset_.take())
        periods_ = blocks_into_period_ = 0;
    if (++blocks_into_period_ < blocks_per_period_)
        return;
    blocks_into_period_ = 0;
    if (++periods_ == SETTLING_PERIODS)
        start_time_ = nvr_current_time();
    if (periods_ >= FIRST_REPORT_PERIOD) {
        const double frames = 1.0 * block_frames_ * blocks_per_period_ * (periods_ - SETTLING_PERIODS);
        measured_ad_speed = frames / (nvr_current_time() - start_time_);
    }
}

} // namespace nivora
