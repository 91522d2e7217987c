#pragma once

#include "transmitter/ssb/speech_taps.h"
#include "transmitter/ssb/ssb_layout.h"

#include <optional>

namespace nivora {

/// One of the curves that the speech set-up can show.
struct SpeechCurve {
    enum Kind {
        TIME,   ///< the envelope at a tap
        NARROW, ///< the spectrum at a tap, from zero audio frequency to a little beyond the passband
        WIDE,   ///< the whole spectrum at a tap
        MIC_RAW_TIME,
        MIC_RAW_SPECTRUM,
        FILTER,
        ALC_SPECTRUM, ///< from a long transform, which shows the splatter
    };

    Kind kind;
    std::optional<Tap> tap;
};

/// Draws such curves, on a logarithmic scale, below the meters.
class SpeechGraph {
public:
    explicit SpeechGraph(const SsbLayout& layout);

    void take(const SpeechTaps& taps);

    /// Powers are multiplied by `scale`, and those above `threshold` drawn in red. Only after a `take`.
    void show(SpeechCurve curve, float scale, float threshold) const;

private:
    std::vector<float> powers_of(SpeechCurve curve) const;
    std::vector<float> unwrap_mic_spectrum(std::span<const Complex> baseband) const;
    std::vector<Complex> raw_microphone() const;

    SsbLayout layout_;
    const SpeechTaps* taps_ = nullptr;
    std::vector<Complex> alc_history_;
};

} // namespace nivora
