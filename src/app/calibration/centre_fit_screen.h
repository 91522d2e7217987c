#pragma once

#include "wideband/calibration/centre_fit.h"

namespace nivora {

/// The points of the lower half of the band to which the polynomials are fitted.
struct FitRange {
    int size; ///< points in the whole band
    int cdisc_fit_start;
    int cdisc_centre_limit; ///< from here to the centre the measurement is not trusted

    /// Marks the limit. The screens show the quarter of the band below the centre.
    void cdisc_limit_line() const;
};

/// One of the four curves of SymmetricParts.
struct FitStage {
    const char* title;
    PerChannel<float> SymmetricParts::*curves;
    PolynomialForm form;
    int terms; ///< to begin with
};

enum class FitOutcome { NEXT_STAGE, BACK_TO_LIMITS, LEAVE };

/// Lets the operator fit the stage's curve and put the fit in its place near the centre, or keep it as it is.
FitOutcome cdisc_fit_screen(SymmetricParts& parts, const FitStage& stage, const FitRange& range);

} // namespace nivora
