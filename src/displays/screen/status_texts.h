#pragma once

#include "core/base/shared.h"
#include "core/params/cpu_load.h"
#include "core/params/run_state.h"

#include <limits>

namespace nivora {

/// The texts at the edges of the screen that nobody asks for: the screen thread watches their values itself.
class StatusTexts {
public:
    explicit StatusTexts(double now) : blink_start_(now + FIRST_BLINK_DELAY) {}

    void update(double now);

    /// The headroom of the A/D converter in TX TEST and RADAR, with a warning when it is used up.
    void show_ad_margin();

private:
    static constexpr double FIRST_BLINK_DELAY = 2; // s

    void show_cpu_load();
    void show_squelch();
    void show_test_modes();
    void blink_record_flags(double now);

    RequestWatch load_measured_{supervisor_ticks};
    RequestWatch load_reset_{timing_reset_count};
    RequestWatch margin_reset_{timing_reset_count};
    float ad_margin_lowest_ = std::numeric_limits<float>::max();
    double blink_start_;

    // As last shown.
    int squelch_ = -1;
    int attenuation_ = 0;
    int noise_level_ = 0;
    int truncation_mask_ = 0;
};

} // namespace nivora
