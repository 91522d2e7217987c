#pragma once

#include "displays/eme/locator.h"

#include <cstdint>

// Where the moon is, to about a tenth of a degree.
namespace nivora {

/// The place on the earth that has the moon in its zenith.
GeoPosition sublunar_point(std::int64_t utc_seconds);

/// The moon as a station sees it. Degrees.
struct MoonView {
    double azimuth = 0; ///< clockwise from north
    double elevation = 0;
};

/// Corrected for parallax, but not for refraction.
MoonView moon_view(GeoPosition sublunar, GeoPosition station);

/// `view` raised by the refraction of the atmosphere, which matters below 16 degrees; from 5 degrees under
/// the horizon, where the lift has fallen to nothing.
MoonView with_refraction(MoonView view);

/// The angle in degrees, -90 to 90, between the station's horizon and the earth's axis as seen from the moon.
double polarization_offset(MoonView view, GeoPosition station);

/// The polarization to transmit with, 0 to 180 degrees, when the DX station's signal arrives at `rx_angle`.
/// Faraday rotation is the same both ways and the geometric rotation is opposite, so the latter counts twice.
int tx_polarization(double own_offset, double dx_offset, double rx_angle);

} // namespace nivora
