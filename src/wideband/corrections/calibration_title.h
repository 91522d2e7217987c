#pragma once

#include "core/base/shared.h"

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

/// Clears the screen and writes the title of calib_step.
void calib_title_line();

} // namespace nivora
