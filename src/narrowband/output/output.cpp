#include "narrowband/output/output.h"

#include "core/base/saturate.h"
#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/fft3/fft3.h"
#include "streams/sound/rx_output.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

/// The FM discriminator's output does not depend on the signal's strength.
constexpr double FM_GAIN = 5;

double inverse_chain_gain() {
    double gain = 0.5 / fft3_size * std::sqrt(inverse_fft1_gain());
    if (second_fft_enabled()) {
        const int attenuation =
            genparm[GP_FIRST_BACKWARD_FFT_ATT_N] + (fft2_mmx ? genparm[GP_SECOND_FORWARD_FFT_ATT_N] : 0);
        gain = std::ldexp(gain, attenuation) / fft2_size;
    }
    return gain;
}

} // namespace

void set_output_gain() {
    const bool discriminated = rx_mode == RX_MODE_FM && baseb_output_mode <= OUTPUT_SIGNAL_AND_CARRIER;
    const double gain = output_muted ? 0 : bg.output_gain * (discriminated ? FM_GAIN : inverse_chain_gain());
    da_output_gain = static_cast<float>(rx_da_bytes == 2 ? 256 * gain : gain);
}

int unplayed_baseband() {
    return int(baseband_output().waiting());
}

namespace {

/// The position up to which the output at `output` may play now.
std::int64_t playable_position(const RingReader<BasebandRing>& output) {
    const BasebandRing& ring = output.ring();
    const std::int64_t written = ring.written();
    if (!chain_pace.plays_settled_levels || ring.baseb_agc_level.empty())
        return written;
    // The levels are final up to the settled position, which lies behind what is written and, after a
    // restart, can lie behind what was played too: then nothing more is playable, and the output must not
    // read on past it. The second mixer stores it just before it publishes the samples up to there.
    return std::clamp<std::int64_t>(baseb_settled_index, output.position(),
                                    std::max(written, output.position()));
}

} // namespace

int playable_baseband_end(const RingReader<BasebandRing>& output) {
    return output.ring().index(playable_position(output));
}

int playable_baseband(const RingReader<BasebandRing>& output) {
    const BasebandRing& ring = output.ring();
    return (playable_baseband_end(output) - ring.index(output.position())) & ring.mask();
}

int baseband_needed(const RingReader<BasebandRing>& output, int samples) {
    const std::int64_t unsettled = output.ring().written() - playable_position(output);
    return samples + 1 + static_cast<int>(std::max<std::int64_t>(unsettled, 0));
}

int output_wake_samples() {
    const int block = da_baseb_block;
    const int blocks = chain_pace.output_wake_blocks;
    return blocks > 1 ? std::min(blocks * block, baseb_size / 4) : block;
}

int skip_baseband(int samples) {
    const int skipped = std::clamp(samples, 0, unplayed_baseband());
    baseband_output().advance(skipped);
    return skipped;
}

} // namespace nivora
