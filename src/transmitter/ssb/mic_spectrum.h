#pragma once

#include "dsp/fft/fft.h"
#include "transmitter/ssb/ssb_layout.h"

namespace nivora {

/// The equaliser: a gain for each microphone bin up to the end of the passband, with an RMS value of 1 there.
std::vector<float> make_mic_curve(const SsbLayout& layout, const SsbParameters& parameters);

/// Cuts one sideband out of the microphone signal, equalises it and moves it down to the baseband.
class MicSpectrum {
public:
    MicSpectrum(const SsbLayout& layout, const SsbParameters& parameters);

    /// From 2 x micsize samples, 32768 at full scale, to mic_fftsize bins. `samples` is overwritten.
    void process(std::span<float> samples, std::span<Complex> baseband);

private:
    SsbLayout layout_;
    std::vector<float> mic_window_;
    std::vector<float> mic_curve_;
    RealFft fft_;
    std::vector<Complex> bins_;
};

} // namespace nivora
