/*
 * Maps a ring of transforms onto flat arrays; a changed value leaves its power stale until
 * `update_power` is called.
 */
#include "narrowband/spectra/spectrum_ring.h"

#include "core/base/saturate.h"
#include "core/params/ui.h"
#include "wideband/rings/afc_source.h"

namespace nivora {

SpectrumRing SpectrumRing::current() {
    return {afc_fft_size,    afc_fft_blocks,  ui.rx_rf_channels, afc_fft_float(),
            afc_fft_short(), afc_fft_power(), afc_fft_xypower()};
}

void SpectrumRing::store_value(int block, int bin, int channel, Complex value) const {
    // Channels are interleaved within a bin: with 1024 bins and two channels, block 1, bin 3,
    // channel 1 starts at 2 * (1027 * 2 + 1) = 4110.
    const std::size_t at = 2 * (cell(block, bin) * channels + channel);
    if (shorts.empty()) {
        floats[at] = value.real();
        floats[at + 1] = value.imag();
    } else {
        shorts[at] = saturate<std::int16_t>(value.real());
        shorts[at + 1] = saturate<std::int16_t>(value.imag());
    }
}

// Reads the stored value back, so the power includes any truncation or saturation.
void SpectrumRing::update_power(int block, int bin) const {
    if (channels == 1)
        powers[cell(block, bin)] = std::norm(value(block, bin, 0));
    else
        cross_powers[cell(block, bin)] = cross_power(value(block, bin, 0), value(block, bin, 1));
}

} // namespace nivora
