/*
 * Stores the centre frequency, then hands on the follow-up.
 */
#include "core/params/fg.h"

namespace nivora {

void set_center_freq(double mhz, CenterFreqFollowUp then) {
    fg.center_freq = mhz;
    // Called even when `then` asks for nothing.
    center_freq_follow_up(mhz, then);
}

} // namespace nivora
