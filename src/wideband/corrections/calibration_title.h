#pragma once

#include "core/base/shared.h"

#include <cstdint>
#include <vector>

namespace nivora {

enum CalibStep {
    CALIB_STEP_REFINE,
    CALIB_STEP_COLLECT_PULSES,
    CALIB_STEP_IQ,
    CALIB_STEP_IQ_IN_RAM,
    CALIB_STEP_IQ_COLLECT,
    CALIB_STEP_ADJUST_GENERATOR,
    CALIB_STEP_DESIRED_SHAPE,
    CALIB_STEP_CENTER_EXCLUDE,
    CALIB_STEP_CENTER_RESULTS,
    CALIB_STEP_CENTER_INTERPOLATE,
    CALIB_STEP_MENU,
};

inline Shared<CalibStep> calib_step = CALIB_STEP_MENU;

/// The screen row of each dot of up to eight curves, screen_width values for each.
inline std::vector<std::int16_t> calib_plot_rows;

/// Clears the screen, forgets the curves and writes the title of calib_step.
void calib_title_line();

} // namespace nivora
