#include "wideband/rings/afc_source.h"

#include "core/params/genparm.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"

namespace nivora {

RingPos& afc_fft_write_block() {
    return second_fft_enabled() ? fft2_write_block : fft1_post_block;
}

RingPos& afc_fft_read_block() {
    return second_fft_enabled() ? fft2_read_block : fft1_read_block;
}

const BegunCount& afc_fft_begun() {
    return second_fft_enabled() ? fft2_begun : fft1_begun;
}

void place_first_mixer(int block) {
    afc_fft_read_block() = block;
    (second_fft_enabled() ? fft2_mixer_lap : fft1_mixer_lap)
        .place(block, afc_fft_begun(), afc_fft_block_mask);
}

} // namespace nivora
