#pragma once

#include "core/base/shared.h"
#include "dsp/complex.h"
#include "narrowband/baseband/fm.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/baseband/sample_block.h"
#include "narrowband/baseband/symmetric_fir.h"

#include <array>
#include <span>

// From the baseband rings to baseb_out, by receive mode and output mode. Narrowband thread.
namespace nivora {

enum OutputMode {
    OUTPUT_PLAIN,
    OUTPUT_SIGNAL_AND_CARRIER,
    OUTPUT_COHERENT_IQ, ///< the in-phase part on one channel, the quadrature part on the other
    OUTPUT_COHERENT,    ///< one of the two parts alone
};

// What baseb_out holds, as the output's settings ask. The narrowband thread writes these, only while the
// output is parked; the demodulation fills baseb_out by them, and the output plays it so.
inline Shared<int> baseb_output_mode;    ///< OutputMode
inline Shared<bool> baseb_delay_channel; ///< the signal on both channels, the first one delayed
inline Shared<bool> baseb_xy_output;     ///< one polarization on each channel
inline Shared<int> baseb_out_pairs = 1;  ///< complex signals in baseb_out: 1 or 2

// How loud the output plays baseb_out, which the coherent window's scale follows too. Narrowband thread; the
// clip level only while the output is parked.
inline Shared<float> da_output_gain;
inline Shared<float> da_max_amplitude = 32000.0F; ///< where the output clips

/// Makes the run's demodulation over the baseband ring, for the present receive mode and baseb_size, and
/// registers its rings in the ring's memory block. The stage before is dropped.
void reserve_demodulation();

/// Makes the FM detectors and filters that `bg` asks for.
void init_demodulation();

/// Drops the run's demodulation, once the memory block it was registered in has been freed.
void free_demodulation();

/// Broadcast FM at a rate that holds the whole multiplex, with both output channels to itself.
bool fm_stereo_possible();

/// What the output plays and how the receive mode detects it, taken from the settings of the run by the
/// caller.
struct DemodulationControls {
    int rx_mode = 0;
    int baseb_output_mode = 0; ///< OutputMode
    bool baseb_delay_channel = false;
    int baseb_out_pairs = 1;
    int delay_points = 0;       ///< how far the first channel lags with `baseb_delay_channel`
    float dc_gain = 0;          ///< the step of the running means that the detectors take off
    bool fm_filtered = true;    ///< the FM audio is low-passed below the output's Nyquist frequency
    bool fm_stereo = false;     ///< the FM multiplex is decoded into left and right
    bool baseband_sent = false; ///< a station that takes the raw baseband detects it itself
};

/// The controls of the current moment.
DemodulationControls demodulation_controls();

/// What the demodulation's rings are made for.
struct DemodulationSizes {
    int baseb_size = 1;      ///< samples in each baseband ring
    int baseb_out_pairs = 1; ///< complex signals in baseb_out
    bool fm = false;         ///< FM is detected here, which takes rings of its own
    bool fm_stereo = false;  ///< and a multiplex may be decoded, which takes two more
};

/// How the FM detectors and filters are made.
struct FmSettings {
    double rate = 1;        ///< baseband samples per second
    int fm_mode = 0;        ///< FmDiscriminator's mode
    int fm_factor = 10;     ///< the audio's top in kHz
    bool fm_stereo = false; ///< the multiplex may be decoded
};

/// From the baseband rings to baseb_out. It owns the FM detectors, their filters and rings, and the running
/// means that the detected signals lose.
class Demodulation {
public:
    /// Reads and writes the channels of `ring`, and registers the rings of its own in the ring's memory
    /// block, which must be freed before the stage is dropped.
    Demodulation(const DemodulationSizes& sizes, BasebandRing& ring);
    Demodulation(const Demodulation&) = delete;
    Demodulation& operator=(const Demodulation&) = delete;

    /// Makes the detectors and filters anew, and forgets the running means.
    void restart(const FmSettings& settings);

    /// Writes the block's samples of baseb_out from the other channels, as `controls` ask.
    void demodulate(const DemodulationControls& controls, SampleBlock block);

private:
    using Pairs = std::array<Complex, 2>;

    struct FmChannel {
        FmDiscriminator discriminator;
        std::span<float> fm_disc;
    };

    Pairs without_dc(float gain, float first, float second);
    template <class Make>
    void write_output(const DemodulationControls& controls, SampleBlock block, Make make);
    void delay_first_channel(const DemodulationControls& controls, SampleBlock block);
    void output_for_bfo(const DemodulationControls& controls, SampleBlock block);
    void output_detected(const DemodulationControls& controls, SampleBlock block);
    void fm_detect(const DemodulationControls& controls, SampleBlock block);

    const BasebandRing& ring_;
    std::array<FmChannel, 2> fm_channels;
    SymmetricFir fm_audio_fir;
    StereoDecoder stereo_decoder;
    std::span<float> fm_mpx;
    std::span<float> fm_diff;
    /// The running means of the two detected signals. They are taken off, as a coupling capacitor would.
    std::array<float, 2> baseb_dc{};
};

/// Writes the block's samples of baseb_out with the run's demodulation.
void demodulate(const DemodulationControls& controls, SampleBlock block);

} // namespace nivora
