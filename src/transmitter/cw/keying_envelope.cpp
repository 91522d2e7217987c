#include "transmitter/cw/keying_envelope.h"

#include "core/base/saturate.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr double LONGEST_EDGE_SECONDS = 0.22;
constexpr int SHORTEST_RAMP = 4;

/// The ramp follows erfc from here to minus this, which is from -116 dB to as near to 1.
constexpr double RAMP_START = 3.3;

/// The carrier while only the pilot sounds, and a level between that and the foot of the ramp.
constexpr float PRESTART_AMPLITUDE = 5e-12f;
constexpr float CARRIER_PRESENT = 1e-11f;

} // namespace

bool KeyingEnvelope::make_cw_rise_table(int sampling_speed, int rise_microseconds, int pilot_microseconds) {
    const auto samples = [=](int microseconds) {
        return std::max(0L, long{sampling_speed} * microseconds / 1000000);
    };
    const long prestart = samples(pilot_microseconds);
    const long ramp = std::max<long>(SHORTEST_RAMP, samples(rise_microseconds) & ~1L);
    if (prestart + ramp > saturate(LONGEST_EDGE_SECONDS * sampling_speed))
        return false;

    cw_rise_table_.assign(prestart + 1, PRESTART_AMPLITUDE);
    cw_rise_table_[0] = 0;
    const double step = 2 * RAMP_START / static_cast<double>(ramp - 3);
    for (int i = 0; i < ramp - 1; ++i)
        cw_rise_table_.push_back(static_cast<float>(0.5 * std::erfc(RAMP_START - i * step)));
    cw_rise_time_made_ = rise_microseconds;
    reset();
    return true;
}

KeyingEnvelope::Sample KeyingEnvelope::next(bool key_down) {
    const int last = static_cast<int>(cw_rise_table_.size()) - 1;
    if (cw_rise_index_ == 0 || cw_rise_index_ == last)
        cw_key_state_ = key_down;
    const float amplitude = cw_rise_table_[cw_rise_index_];
    const bool pilot = cw_key_state_ ? cw_rise_index_ > 0 : amplitude >= CARRIER_PRESENT;
    cw_rise_index_ = std::clamp(cw_rise_index_ + (cw_key_state_ ? 1 : -1), 0, last);
    return {amplitude, pilot};
}

} // namespace nivora
