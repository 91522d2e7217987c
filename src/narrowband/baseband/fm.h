#pragma once

#include "dsp/complex.h"
#include "dsp/fft/fft.h"
#include "narrowband/baseband/sample_block.h"
#include "narrowband/baseband/symmetric_fir.h"

#include <span>
#include <vector>

namespace nivora {

/// Turns a complex signal into its phase advance for each sample, in radians.
class FmDiscriminator {
public:
    /// Mode 0 takes the phase of each sample. Mode n takes that of the strongest line among the last
    /// 2^(n+2) samples, which leaves out most of the noise around a weak signal.
    explicit FmDiscriminator(int mode = 0);

    float fm_phase_step(std::span<const Complex> ring, int index);

private:
    float phase_of_strongest_line(std::span<const Complex> ring, int index);

    Fft fft_;
    std::vector<float> window_;
    std::vector<Complex> work_;
    float phase_ = 0;
};

/// Separates the two channels of a broadcast multiplex: the sum, a 19 kHz pilot, and the difference on a
/// suppressed carrier at twice the pilot.
class StereoDecoder {
public:
    /// Below this rate the difference signal does not fit.
    static constexpr double MIN_RATE = 105000;

    StereoDecoder() = default;
    /// The two rings are for its own use.
    StereoDecoder(double rate, std::span<float> multiplex, std::span<float> difference);

    /// Writes (left, right) for each sample of the block.
    void decode(std::span<const float> discriminated, SampleBlock block, SymmetricFir& audio_filter,
                std::span<Complex> output);

private:
    double pilot_phase_at_end(SampleBlock block) const;

    std::span<float> fm_mpx_;
    std::span<float> fm_diff_;
    SymmetricFir fm_mpx_fir_;
    double pilot_step_ = 0; ///< radians for each sample
    std::vector<Complex> fm_pilot_phasor_;
};

} // namespace nivora
