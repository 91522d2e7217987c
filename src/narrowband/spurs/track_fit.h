#pragma once

#include "dsp/complex.h"

#include <span>
#include <vector>

// A spur is a carrier of constant amplitude whose phase, from transform to transform, follows a parabola.
namespace nivora {

/// That parabola as seen from one transform, in radians.
struct PhaseTrack {
    double phase = 0;
    double step = 0;  ///< into this transform from the one before
    double accel = 0; ///< what the step grows by with each transform

    PhaseTrack next() const { return {phase + step + accel, step + accel, accel}; }
    PhaseTrack previous() const { return {phase - step, step - accel, accel}; }
    PhaseTrack corrected_by(const PhaseTrack& change) const {
        return {phase + change.phase, step + change.step, accel + change.accel};
    }
    /// All three within -pi to pi.
    PhaseTrack wrapped() const;
};

/// What is known of a spur from its last fit.
struct SpurModel {
    PhaseTrack track;
    double ampl = 1;
    double noise = 0.001; ///< rms distance of the transforms from the model
    double avg_accel = 0;
};

/// Fits the model over a fixed number of transforms.
class TrackFitter {
public:
    /// `hop_ratio` is the share of a transform that is new.
    TrackFitter(int spur_avgnum, double hop_ratio);

    /// To be filled before each fit: the spur's value in each transform, oldest first, with the phase of
    /// the track so far taken out.
    std::span<ComplexDouble> samples() { return samples_; }

    /// Sets the model's amplitude and noise. Returns the correction to its track in the newest transform.
    PhaseTrack fit_spur_track(SpurModel& model);

    /// The running average of the acceleration after one more value.
    double averaged_accel(double average, double accel) const;

private:
    int count() const { return static_cast<int>(samples_.size()); }
    void smooth_phase_steps();
    double accel_correction(const SpurModel& model) const;
    double rough_step_correction(double accel);
    double remove_track(double step, double accel);
    double remove_ramp();

    int smooth_width_;
    double accel_limit_;
    std::vector<ComplexDouble> samples_;
    std::vector<ComplexDouble> raw_steps_; ///< unit phasors from each sample to the next
    std::vector<ComplexDouble> steps_;     ///< the same, smoothed
    std::vector<double> phases_;
};

} // namespace nivora
