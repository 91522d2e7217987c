#include "wideband/corrections/correction_blocks.h"

#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/threads/locks.h"
#include "dsp/response_resizing.h"
#include "wideband/corrections/corrections.h"
#include "wideband/freq_scale.h"
#include "wideband/rings/fft1.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int MAX_FILTER_LOG2_SIZE = 16;

bool channels_possible(int channels) {
    return channels == 1 || channels == 2;
}

Bytes encode(const CorrectionHeader& header, std::span<const Complex> values, std::span<const float> desired) {
    Bytes block;
    const auto append_all = [&]<class Word>(std::span<const Word> words) {
        for (const Word word : words)
            append_le<Word>(block, word);
    };
    append_all(std::span<const std::int32_t>(header));
    append_all(as_floats(values));
    append_all(desired);
    append_all(std::span<const std::int32_t>(header));
    return block;
}

} // namespace

std::optional<CorrectionHeader> correction_header(ByteView block) {
    if (block.size() < CORRECTION_HEADER_BYTES)
        return std::nullopt;
    CorrectionHeader header;
    for (std::size_t word = 0; word < header.size(); ++word)
        header[word] = get_le<std::int32_t>(block, 4 * word);
    return header;
}

int filter_block_points(const CorrectionHeader& header) {
    return header[FILTER_POINTS] != 0 ? header[FILTER_POINTS] : header[FILTER_SIZE];
}

std::optional<std::size_t> filter_block_bytes(const CorrectionHeader& header) {
    const int log2_size = header[FILTER_LOG2_SIZE];
    const int points = filter_block_points(header);
    if (log2_size < 0 || log2_size > MAX_FILTER_LOG2_SIZE || header[FILTER_SIZE] != 1 << log2_size ||
        points < MIN_RESPONSE_POINTS || points > 1 << MAX_FILTER_LOG2_SIZE ||
        !channels_possible(header[FILTER_RF_CHANNELS]))
        return std::nullopt;
    return 2 * CORRECTION_HEADER_BYTES + points * (header[FILTER_RF_CHANNELS] * sizeof(Complex) + sizeof(float));
}

std::optional<std::size_t> iq_block_bytes(const CorrectionHeader& header) {
    const int segments = header[IQ_SEGMENTS];
    if (segments < 1 || segments > MAX_IQCAL_SEGMENTS || !channels_possible(header[IQ_RF_CHANNELS]))
        return std::nullopt;
    return 2 * CORRECTION_HEADER_BYTES + 4 * segments * header[IQ_RF_CHANNELS] * sizeof(Complex);
}

Bytes encode_filter_block(std::span<const Complex> values, std::span<const float> desired, bool reduced) {
    const int points = static_cast<int>(desired.size());
    int size = reduced ? fft1_size : points;
    const int log2_size = make_power_of_2(size);
    return encode({log2_size, size, rx_mode, ui.rx_input_mode, genparm[GP_FIRST_FORWARD_FFT_VERSION],
                   ui.rx_ad_speed, ui.rx_rf_channels, reduced ? points : 0},
                  values.first(points * ui.rx_rf_channels), desired);
}

Bytes encode_installed_filter_block() {
    const ScopedLock lock(LOCK_WG_SPECTRUM);
    std::vector<Complex> response(fft1_filtercorr.size());
    std::vector<float> desired(fft1_desired.begin(), fft1_desired.end());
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
    return std::ranges::all_of(values, [](float value) { return std::abs(value) <= 3e38F; });
}

} // namespace nivora
