/*
 * Keeps the figures of recent speech blocks in a ring and shows them as five bars with numbers.
 * take reduces each block to peaks, means and gain as it arrives, and show combines the entries
 * only for a redraw, so blocks that come between two redraws still count. show_labels draws the
 * captions once, and show leaves them alone.
 */
#include "transmitter/setup/speech_meters.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "transmitter/microphone.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr int BAR_COLUMN = 16;
constexpr int BAR_PIXELS = 256;

// The text rows of the five stages.
constexpr int MIC_ROW = 10;
constexpr int MUTE_ROW = 12;
constexpr int AGC_ROW = 14;
constexpr int CLIP_ROW = 16;
constexpr int ALC_ROW = 18;

constexpr double FULL_SCALE = 32768;

void draw_spproc_bar(int row, double filled_share) {
    const int x = BAR_COLUMN * text_width;
    // A share of 0.25 fills 64 of the 256 pixels; shares below 0 or above 1 are held at the ends.
    const int filled = clamp_to_int(filled_share * BAR_PIXELS, 0, BAR_PIXELS);
    nvr_fill_box(x, row * text_height, filled, text_height - 2, LIGHT_RED);
    nvr_fill_box(x + filled, row * text_height, BAR_PIXELS - filled, text_height - 2, GREY);
}

/// Four fields follow each bar.
void show_field(int row, int field, std::string_view text, Colour colour = GREY) {
    // The bar starts at column 16, so field 0 leaves a gap of two columns after it. A field that
    // would reach the right edge is left out.
    const int x = BAR_PIXELS + (18 + 10 * field) * text_width;
    if (x + 9 * text_width < screen_width)
        text_at_pixel(x, row * text_height, fit_text(std::string(text), 9), colour);
}

double db(double power) {
    // The floor keeps the logarithm finite: silence reads as -100 dB.
    return 10 * std::log10(std::max(power, 1e-10));
}

void show_db(int row, int field, double value, Colour colour = GREY) {
    show_field(row, field, format("%.1fdB  ", value), colour);
}

} // namespace

void SpeechMeters::take(const SpeechTaps& taps) {
    peek_mic_speech(mic_samples_, layout_.micsize);
    const auto [lowest, highest] = std::ranges::minmax(mic_samples_);
    // The oldest entry is overwritten. The assignment below also sets its powers to zero, on which
    // the running maximum and sum rely.
    Block& block = blocks_[next_block_++ % blocks_.size()];
    block = {.mic_peak = std::max(-lowest, highest), .agc_gain = taps.agc_gain, .silent = taps.silent};
    // Falls by 5 % a block, so a lone peak is down to about half after 14 blocks.
    held_mic_peak_ = std::max(block.mic_peak, 0.95f * held_mic_peak_);
    kept_bins_ = taps.kept_bins;

    for (std::size_t i = 0; i < METERED.size(); ++i) {
        const auto samples = taps.at(METERED[i]);
        for (const Complex sample : samples) {
            block.power[i].peak = std::max(block.power[i].peak, std::norm(sample));
            block.power[i].mean += std::norm(sample) / static_cast<float>(samples.size());
        }
    }
}

// Only for taps in METERED, since the index comes from there. Blocks not yet taken count as zero,
// so the mean is low until the ring has filled once.
SpeechMeters::Power SpeechMeters::power_at(Tap tap) const {
    const auto index = std::ranges::find(METERED, tap) - METERED.begin();
    Power total;
    for (const Block& block : blocks_) {
        total.peak = std::max(total.peak, block.power[index].peak);
        total.mean += block.power[index].mean / static_cast<float>(blocks_.size());
    }
    return total;
}

void SpeechMeters::show_labels() {
    const auto label = [](int row, std::initializer_list<const char*> names) {
        draw_spproc_bar(row, 0);
        int field = 0;
        for (const char* name : names)
            show_field(row - 1, field++, name);
    };
    label(MIC_ROW, {"level"});
    label(MUTE_ROW, {"muted"});
    label(AGC_ROW, {"agc act", "crest", "peak"});
    label(CLIP_ROW, {"clip act", "crest", "re-peak", "crest"});
    label(ALC_ROW, {"crest", "peak"});
}

void SpeechMeters::show(std::optional<Tap> in_graph) const {
    const auto colour = [&](Tap tap) { return tap == in_graph ? WHITE : GREY; };
    const auto show_peak = [&](int row, int field, Tap tap) {
        show_db(row, field, db(power_at(tap).peak), colour(tap));
    };
    const auto show_crest = [&](int row, int field, Tap tap) {
        show_db(row, field, db(power_at(tap).peak) - db(power_at(tap).mean), colour(tap));
    };

    const double mic_peak = std::ranges::max(blocks_, {}, &Block::mic_peak).mic_peak / FULL_SCALE;
    draw_spproc_bar(MIC_ROW, held_mic_peak_ / FULL_SCALE);
    // The figure is a power and the bar an amplitude: a peak of 16384 reads -6.0 dB and fills half
    // the bar.
    show_db(MIC_ROW, 0, db(mic_peak * mic_peak));

    // Bar and figure differ here: the bar is the share of the passband that the newest block kept,
    // the figure the share of silent blocks, such as 25.00% for 8 of 32.
    const auto muted = static_cast<double>(std::ranges::count(blocks_, true, &Block::silent));
    draw_spproc_bar(MUTE_ROW, static_cast<double>(kept_bins_) / layout_.passband_bins());
    show_field(MUTE_ROW, 0, format("%.2f%% ", 100 * muted / static_cast<double>(blocks_.size())));

    // The gain is an amplitude factor, hence the doubling: a lowest gain of 0.1 gives 20 dB, a
    // full bar.
    const double agc_db = 2 * db(1 / std::ranges::min(blocks_, {}, &Block::agc_gain).agc_gain);
    draw_spproc_bar(AGC_ROW, agc_db / 20);
    show_db(AGC_ROW, 0, agc_db);
    show_crest(AGC_ROW, 1, Tap::AGC_TIME);
    show_peak(AGC_ROW, 2, Tap::AGC_TIME);

    // A peak of -2 dB after the AGC and a gain of 17 dB give 15 dB, half the bar.
    const double clip_db = std::max(0.0, db(power_at(Tap::AGC_TIME).peak) + ssbproc.rf1_gain);
    draw_spproc_bar(CLIP_ROW, clip_db / 30);
    show_db(CLIP_ROW, 0, clip_db);
    show_crest(CLIP_ROW, 1, Tap::CLIPPED_TIME);
    show_peak(CLIP_ROW, 2, Tap::FILTERED_TIME);
    show_crest(CLIP_ROW, 3, Tap::FILTERED_TIME);

    // A peak of 5 dB before the ALC fills half the bar; at 0 dB or less it is empty.
    draw_spproc_bar(ALC_ROW, db(power_at(Tap::FILTERED_TIME).peak) / 10);
    show_crest(ALC_ROW, 0, Tap::ALC_TIME);
    show_peak(ALC_ROW, 1, Tap::ALC_TIME);
}

} // namespace nivora
