#pragma once

#include <complex>

namespace nivora {

/// Moves a baseband signal up to the carrier and adds the pilot, a tone at half the sampling rate.
class Modulator {
public:
    /// Call it once for each block: it also pulls the oscillator back to unit length.
    void tune(float radians_per_sample, float level, float pilot_amplitude) {
        step_ = std::polar<double>(1, -radians_per_sample);
        phasor_ /= std::abs(phasor_);
        level_ = level;
        pilot_amplitude_ = pilot_amplitude;
    }

    /// The two floats of one output frame. They turn backwards, since the device gets them exchanged.
    std::complex<float> next(std::complex<float> baseband, bool with_pilot) {
        phasor_ *= step_;
        pilot_sign_ = -pilot_sign_;
        const float pilot = with_pilot ? pilot_sign_ * pilot_amplitude_ : 0;
        return level_ * baseband * std::complex<float>(phasor_) + std::complex(pilot, -pilot);
    }

private:
    std::complex<double> phasor_ = 1;
    std::complex<double> step_ = 1;
    float level_ = 0;
    float pilot_amplitude_ = 0;
    float pilot_sign_ = -1;
};

} // namespace nivora
