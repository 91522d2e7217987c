#pragma once

#include <optional>

// The steps that the calibration menu runs. Each returns when the operator has left it. The receive buffers
// exist, sized for calibration.
namespace nivora {

void calibrate_iq_balance();

struct PulseGenerator {
    float pulse_period;        ///< input frames
    float pulse_peak_fraction; ///< of full scale, in the strongest A/D channel
};
/// Nothing unless the operator accepts the pulses.
std::optional<PulseGenerator> adjust_pulse_generator();

/// `pulse_period` counts the first FFT's complex points.
void calibrate_filters(float pulse_period);

// These two need a stored filter correction.
void filtercal_remove_center_discontinuity();
void refine_filtercorr();

// The keys of the steps that have a thread of their own; false ends the step.
bool iq_balance_key(int key);
bool pulse_generator_key(int key);
bool pulse_collection_key(int key);

} // namespace nivora
