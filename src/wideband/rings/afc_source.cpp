#include "wideband/rings/afc_source.h"

#include "core/params/genparm.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"

namespace nivora {

int afc_fft_write_block() {
    return second_fft_enabled() ? fft2.index(fft2.written()) : int{fft1_post_block};
}

int afc_fft_read_block() {
    return second_fft_enabled() ? fft2.index(fft2.position(FFT2_MIX1)) : int{fft1_read_block};
}

void place_first_mixer(int block) {
    if (second_fft_enabled()) {
        // The transform that the second FFT finishes there next; it may not have been begun yet.
        const RingPositions<1>::Position next = fft2.begun();
        fft2.move_to(FFT2_MIX1, next - ((next - block) & fft2.mask()));
        return;
    }
    fft1_read_block = block;
    fft1_mixer_lap.place(block, fft1_begun, afc_fft_block_mask);
}

} // namespace nivora
