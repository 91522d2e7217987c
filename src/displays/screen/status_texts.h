#pragma once

#include "core/base/shared.h"
#include "core/params/cpu_load.h"
#include "core/params/run_state.h"

#include "core/threads/slots.h"

#include <array>
#include <functional>
#include <limits>

namespace nivora {

inline constexpr int THREAD_LOAD_COLUMNS = 11;

/// The cells of the thread loads that key T lists along the bottom of the screen, from column 30 and upwards
/// from the last row, left of the test-mode texts and the lamps at the end of a row.
void for_each_thread_load_cell(const std::function<void(ThreadSlot slot, int column, int row)>& cell);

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
    std::array<bool, 3> lamps_{}; ///< of F3, Shift+F3 and F5
    int shown_row_ = -1;          ///< where the test-mode texts and the lamps end
    int shown_end_ = 0;
};

/// How many columns left of the lamps the test-mode texts take, blank included; written by the screen thread.
inline Shared<int> test_mode_columns;

} // namespace nivora
