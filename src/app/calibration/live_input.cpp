/*
 * Copies the transform just before FFT1_POST's position, split by RF channel, and moves FFT1_READ
 * up to that position so that skipped transforms count as taken.
 */
#include "app/calibration/live_input.h"

#include "core/params/ui.h"
#include "wideband/rings/fft1.h"

namespace nivora {

std::optional<PerChannel<Complex>> take_newest_transform() {
    const Fft1Ring::Position next = fft1.reader(FFT1_POST).position();
    if (next == fft1.reader(FFT1_READ).position())
        return std::nullopt;
    auto spectrum = separate_channels<Complex>(fft1_transform(next - 1), ui.rx_rf_channels);
    fft1.reader(FFT1_READ).move_to(next);
    return spectrum;
}

} // namespace nivora
