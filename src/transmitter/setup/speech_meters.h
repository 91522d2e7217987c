#pragma once

#include "transmitter/ssb/speech_taps.h"
#include "transmitter/ssb/ssb_layout.h"

#include <optional>

namespace nivora {

/// The bars and figures of the speech set-up: what each stage has done to the last 32 blocks.
class SpeechMeters {
public:
    explicit SpeechMeters(const SsbLayout& layout) : layout_(layout), mic_samples_(layout.micsize) {}

    void take(const SpeechTaps& taps);

    static void show_labels();
    /// The figures of the stage that the graph shows stand out.
    void show(std::optional<Tap> in_graph) const;

private:
    struct Power {
        float peak = 0;
        float mean = 0;
    };

    static constexpr std::array METERED{Tap::AGC_TIME, Tap::CLIPPED_TIME, Tap::FILTERED_TIME, Tap::ALC_TIME};

    struct Block {
        float mic_peak = 0;
        float agc_gain = 1;
        bool silent = true;
        std::array<Power, METERED.size()> power;
    };

    Power power_at(Tap tap) const;

    SsbLayout layout_;
    std::vector<float> mic_samples_;
    std::array<Block, 32> blocks_;
    std::size_t next_block_ = 0;
    float held_mic_peak_ = 0;
    int kept_bins_ = 0;
};

} // namespace nivora
