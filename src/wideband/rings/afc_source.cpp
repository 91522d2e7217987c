#include "wideband/rings/afc_source.h"

#include "core/params/genparm.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"

namespace nivora {

std::span<float> afc_fft_float() {
    return second_fft_enabled() ? fft2.fft2_float : fft1.fft1_float;
}

std::span<std::int16_t> afc_fft_short() {
    return fft2.fft2_short; // empty when the second FFT is off
}

std::span<float> afc_fft_power() {
    return second_fft_enabled() ? fft2.fft2_power : fft1.fft1_power;
}

std::span<CrossPower> afc_fft_xypower() {
    return second_fft_enabled() ? fft2.fft2_xypower : fft1.fft1_xypower;
}

int afc_fft_write_block() {
    return second_fft_enabled() ? fft2.index(fft2.written()) : fft1.index(fft1.reader(FFT1_POST).position());
}

int afc_fft_read_block() {
    return second_fft_enabled() ? fft2.index(fft2.reader(FFT2_MIX1).position())
                                : fft1.index(fft1.reader(FFT1_READ).position());
}

void place_first_mixer(int block) {
    if (second_fft_enabled())
        place_reader_at_next(fft2.reader(FFT2_MIX1), block);
    else
        place_reader_at_next(fft1.reader(FFT1_READ), block);
}

} // namespace nivora
