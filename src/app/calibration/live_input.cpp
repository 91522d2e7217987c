#include "app/calibration/live_input.h"

#include "core/params/ui.h"
#include "wideband/rings/fft1.h"

namespace nivora {

std::optional<PerChannel<Complex>> take_newest_transform() {
    const int next = fft1_post_block;
    if (next == fft1_read_block)
        return std::nullopt;
    auto spectrum =
        separate_channels<Complex>(fft1_transform((next - 1) & fft1_block_mask), ui.rx_rf_channels);
    fft1_read_block = next;
    return spectrum;
}

} // namespace nivora
