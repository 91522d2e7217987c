/*
 * Writes the heading of a calibration screen from the current calib_step and receive mode.
 */
#include "wideband/corrections/calibration_title.h"

#include "core/base/format.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"

#include <array>

namespace nivora {
namespace {

// Indexed by CalibStep, so the order must follow that enum.
constexpr std::array calib_step_titles{
    "Refine filter calibration",
    "Collect pulses to calibrate filter",
    "I/Q balance calibration",
    "I/Q balance calibration, data in ram",
    "I/Q balance calibration, collect data",
    "Adjust pulse generator for filter calibration",
    "Set desired shape for filter calibration",
    "Remove center discontinuity. Set exclude",
    "Remove center discontinuity results",
    "Interpolate across center discontinuity",
    "Calibration routines",
};
// Catches a missing title, but not two that have changed places.
static_assert(calib_step_titles.size() == CALIB_STEP_MENU + 1);

} // namespace

// Wipes the whole screen, so set calib_step first and draw other text afterwards.
void calib_title_line() {
    nvr_clear_screen();
    text_at_cell(10, 0,
                 format("%s for %s. Press F1 or '!' for info.", calib_step_titles[calib_step],
                        rx_mode_names[rx_mode].title),
                 YELLOW);
    nvr_refresh_screen();
}

} // namespace nivora
