/*
 * Turns filter and I/Q corrections into framed blocks of little-endian floats, and checks floats
 * that come back from such blocks. Both kinds of block go through encode, which puts the complex
 * values first and the desired response last.
 */
#include "wideband/corrections/correction_blocks.h"

#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/threads/locks.h"
#include "wideband/corrections/corrections.h"
#include "wideband/freq_scale.h"
#include "wideband/rings/fft1.h"

#include <algorithm>

namespace nivora {
namespace {

Bytes encode(const CorrectionHeader& header, std::span<const Complex> values,
             std::span<const float> desired) {
    Bytes body;
    for (const std::span<const float> part : {as_floats(values), desired})
        for (const float value : part)
            append_le<float>(body, value);
    return frame_correction(header, body);
}

} // namespace

Bytes encode_filter_block(std::span<const Complex> values, std::span<const float> desired, bool reduced) {
    const int points = static_cast<int>(desired.size());
    // A reduced block names the FFT size it belongs to and gives its own length in the last field;
    // a full block has 0 there, by which the reader tells them apart.
    int size = reduced ? fft1_size : points;
    const int log2_size = make_power_of_2(size);
    return encode({log2_size, size, rx_mode, ui.rx_input_mode, genparm[GP_FIRST_FORWARD_FFT_VERSION],
                   ui.rx_ad_speed, ui.rx_rf_channels, reduced ? points : 0},
                  values.first(points * ui.rx_rf_channels), desired);
}

Bytes encode_installed_filter_block() {
    // Held until the block is built, so factors, desired response and direction belong together.
    const ScopedLock lock(LOCK_WG_SPECTRUM);
    std::vector<Complex> response(fft1_filtercorr.size());
    std::vector<float> desired(fft1_desired.begin(), fft1_desired.end());
    // Takes out the amplitude scale that was multiplied in at installation; only the copy is
    // changed.
    normalise_filtercorr(response);
    if (fft1_direction < 0)
        mirror_filter_correction(response, desired);
    return encode_filter_block(response, desired, false);
}

Bytes encode_iq_block(int segments, std::span<const Complex> segment_data) {
    return encode({segments, ui.rx_input_mode & IQ_DATA, ui.rx_ad_speed, ui.rx_rf_channels, IQCORR_MAGIC},
                  segment_data, {});
}

bool decode_floats(ByteView bytes, std::span<float> values) {
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = get_le<float>(bytes, i * sizeof(float));
    return values_storable(values);
}

bool values_storable(std::span<const float> values) {
    // A NaN fails the comparison and an infinity exceeds the limit, so both give false.
    return std::ranges::all_of(values, [](float value) { return std::abs(value) <= 3e38F; });
}

} // namespace nivora
