#include "displays/common/plot_height.h"

#include "core/base/format.h"

namespace nivora {

std::string db_text(double power, int decimals, int width) {
    const double db = 10 * std::log10(power);
    return std::isfinite(db) ? fit_text(format("%.*f", decimals, db), width) : std::string(width, '-');
}

} // namespace nivora
