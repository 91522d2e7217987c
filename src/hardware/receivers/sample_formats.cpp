#include "hardware/receivers/sample_formats.h"

#include "core/base/saturate.h"

namespace nivora {
namespace {

/// 127.36 * 256: where the RTL2832's converters rest without a signal.
constexpr int RTL2832_DC_LEVEL = 32604;

/// A stray half of a pair would swap I and Q for the rest of the run.
std::size_t whole_pairs(std::size_t values) {
    return values & ~std::size_t{1};
}

int sign_extend_12(std::int16_t word) {
    return static_cast<std::int16_t>(word << 4) >> 4;
}

} // namespace

void store_offset_bytes(RingFeed feed, ByteView bytes) {
    feed.generate(whole_pairs(bytes.size()), [&](std::size_t i) {
        return static_cast<std::int16_t>(bytes[i] * 256 - RTL2832_DC_LEVEL);
    });
}

void store_signed_bytes(RingFeed feed, ByteView bytes) {
    feed.generate(whole_pairs(bytes.size()),
                  [&](std::size_t i) { return static_cast<std::int16_t>(bytes[i] << 8); });
}

void store_packed24(RingFeed feed, ByteView bytes) {
    feed.generate(whole_pairs(bytes.size() / 3), [&](std::size_t i) { return packed24_at(bytes, i); });
}

void store_floats(RingFeed feed, std::span<const float> values, double full_scale) {
    feed.generate(values.size(),
                  [&](std::size_t i) { return saturate<std::int32_t>(values[i] * full_scale); });
}

void store_decimated_iq12(RingFeed feed, std::span<const std::int16_t> words, int factor) {
    const std::size_t group = std::size_t{1} << factor;
    feed.generate(whole_pairs(words.size() >> factor), [&](std::size_t i) {
        const std::size_t first = whole_pairs(i) * group + i % 2;
        int sum = 0;
        for (std::size_t k = 0; k < group; ++k)
            sum += sign_extend_12(words[first + 2 * k]);
        return static_cast<std::int16_t>(sum << (4 - factor));
    });
}

void store_decimated_real16(RingFeed feed, std::span<const std::int16_t> samples, int factor) {
    const std::size_t count = samples.size() >> factor;
    const auto sum_of_group = [&](std::size_t i, auto term) {
        int sum = 0;
        for (const int sample : samples.subspan(i << factor, std::size_t{1} << factor))
            sum += term(sample);
        return sum;
    };
    if (factor > REAL16_MAX_SHORT_FACTOR) {
        const auto widened = [factor](int sample) { return sample << (16 - factor); };
        feed.generate(count, [&](std::size_t i) { return std::int32_t{sum_of_group(i, widened)}; });
    } else {
        const auto share = [factor](int sample) { return factor == 1 ? sample / 2 : sample >> factor; };
        feed.generate(count,
                      [&](std::size_t i) { return static_cast<std::int16_t>(sum_of_group(i, share)); });
    }
}

} // namespace nivora
