#include "app/calibration/live_input.h"

#include "core/params/ui.h"
#include "wideband/rings/fft1.h"

namespace nivora {

std::optional<PerChannel<Complex>> take_newest_transform() {
    const RingPositions<2>::Position next = fft1.position(FFT1_POST);
    if (next == fft1.position(FFT1_READ))
        return std::nullopt;
    auto spectrum = separate_channels<Complex>(fft1_transform(next - 1), ui.rx_rf_channels);
    fft1.move_to(FFT1_READ, next);
    return spectrum;
}

} // namespace nivora
