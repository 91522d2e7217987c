#pragma once

#include "core/base/ring_buffer.h"
#include "transmitter/ssb/alc.h"
#include "transmitter/ssb/clip_filter.h"
#include "transmitter/ssb/mic_spectrum.h"
#include "transmitter/ssb/resampler.h"
#include "transmitter/ssb/upsampler.h"
#include "transmitter/tx_chain.h"

#include <functional>

namespace nivora {

inline constexpr int ERR_SPEECH_BAND_TOO_WIDE = 77676;

/// Single sideband through the speech processor, keyed by the voice.
class SsbChain final : public TxChain {
public:
    /// Both streams are open, and the layout fits the output.
    SsbChain(const SsbLayout& layout, const SsbParameters& parameters);

    void analyse() override;

    const SsbLayout& layout() const { return layout_; }

    /// Has `watcher` called after every microphone spectrum, on the thread that serves the chain.
    void watch(std::function<void(const SpeechTaps&)> watcher);

private:
    /// The stages that the output thread runs, in the order of the signal.
    struct Stages {
        Stages(const SsbLayout& layout, const SsbParameters& parameters, SpeechTaps& taps)
            : compressor(layout, parameters, taps), clip_filter(layout, taps), alc(layout, parameters, taps),
              upsampler(layout, taps) {}

        Compressor compressor;
        ClipFilter clip_filter;
        Alc alc;
        SpeechResampler resampler;
        Upsampler upsampler;
    };

    double discard_input() override;
    void restart() override;
    void generate() override;
    double backlog_seconds() const override;
    std::string timing_line() const override;

    int waiting_spectra() const;
    double hop_seconds() const;
    double resampler_seconds() const;
    void modulate(SpeechBlock speech);

    const SsbLayout layout_;
    const SsbParameters parameters_;
    std::vector<Complex> mic_spectrum_storage_;
    /// Spectra from the microphone thread to the output thread; a full ring drops the newest.
    enum SpectrumRingReader : int {
        SPEECH_PROCESSOR, ///< the output thread
    };
    using SpectrumRing = HandledRing<Ring<Complex, 1>, SpectrumRingReader>;
    SpectrumRing mic_spectrum_ring_{
        "microphone spectra", {{SPEECH_PROCESSOR, "speech processor"}}, RingGroup::TRANSMITTER};
    const SpectrumRing::Reader speech_processor_ = mic_spectrum_ring_.reader(SPEECH_PROCESSOR);

    // The microphone thread's.
    MicSpectrum mic_spectrum_;
    std::vector<float> mic_samples_;

    // The output thread's.
    SpeechTaps taps_;
    std::function<void(const SpeechTaps&)> watcher_;
    std::optional<Stages> stages_;
    std::vector<Complex> resampled_;
    std::vector<Complex> block_;
};

/// Opens the streams and installs the chain. Null after a fatal error, and also, with nothing reported, when
/// the passband is too wide for the output; the microphone is then open.
SsbChain* open_ssb_chain();

} // namespace nivora
