#pragma once

#include <complex>

// The three coefficients that combine two RF channels, and the other ways to say the same. Arithmetic only.
namespace nivora {

/// Channel 2 against channel 1.
struct Phasing {
    static constexpr double MAX_DB = 50;

    double db = 0;
    double degrees = 0;
};

/// As in `pol`: the wanted signal is c1 in channel 1 and c2 + j c3 in channel 2.
struct PolWeights {
    double c1 = 1;
    double c2 = 0;
    double c3 = 0;

    /// Radians: the angle from the channel-1 antenna, and the phase of channel 2.
    static PolWeights from_angles(double angle, double ellipticity);
    static PolWeights from_phasing(Phasing phasing);

    /// The same polarization with a norm of exactly 1 and c2 not negative.
    PolWeights normalised() const;

    /// The same share of power in each channel, with another phase between them.
    PolWeights with_ellipticity(double ellipticity) const;

    /// Rounded to tenths, and within Phasing::MAX_DB.
    Phasing phasing() const;

    // Radians; for normalised weights 0 to pi, and -pi/2 to pi/2.
    double angle() const;
    double ellipticity() const;
};

/// The factor that undoes a gain and phase error of channel 2; exactly 1 if there is next to none.
std::complex<double> channel_2_correction(double gain_db, double phase_degrees);

/// The next multiple of `step` beyond `value` in the direction of its sign.
double next_multiple(double value, double step);

} // namespace nivora
