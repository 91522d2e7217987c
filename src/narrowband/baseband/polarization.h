#pragma once

#include "core/params/pg.h"
#include "dsp/complex.h"

#include <array>
#include <optional>

namespace nivora {

/// The unit vector (c1, c2 + j c3) by which two RF channels x and y are combined.
struct Polarization {
    float c1 = 1;
    Complex c23;

    Complex main(Complex x, Complex y) const { return c1 * x + std::conj(c23) * y; }
    Complex ortho(Complex x, Complex y) const { return c1 * y - c23 * x; }
};

inline Polarization current_polarization() {
    return {pol.c1, {pol.c2, pol.c3}};
}

/// The weighted powers of the main and the orthogonal signal, and their cross product.
struct PolarizationSums {
    double main = 0;
    double ortho = 0;
    ComplexDouble cross;

    void add(ComplexDouble main_bin, ComplexDouble ortho_bin, double weight) {
        main += weight * std::norm(main_bin);
        ortho += weight * std::norm(ortho_bin);
        cross += weight * std::conj(main_bin) * ortho_bin;
    }
};

/// Turns the polarization towards that of the signal, so that nothing is left in the orthogonal one.
class PolarizationTracker {
public:
    /// Takes the sums of one transform. Once a few of them agree, returns `present` moved by one part in
    /// `averages` towards what they show, and starts collecting anew.
    std::optional<Polarization> add(const PolarizationSums& sums, const Polarization& present, int averages);

private:
    std::optional<PolarizationSums> agreed_sums() const;

    std::array<PolarizationSums, 25> pol_history_;
    int count_ = 0;
};

} // namespace nivora
