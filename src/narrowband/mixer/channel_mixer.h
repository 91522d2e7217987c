#pragma once

#include "dsp/complex.h"
#include "dsp/fft_descriptor.h"

#include <span>
#include <vector>

namespace nivora {

/// One channel of the first mixer. Cutting the bins around a frequency out of a spectrum and transforming
/// them back mixes, filters and decimates at once. That only tunes to whole bins, so a phase that runs on
/// from transform to transform takes out the rest.
///
/// Spectra are stored conjugated, and so is the result: a tone above the frequency turns clockwise.
class ChannelMixer {
public:
    ChannelMixer() = default;
    /// `taper` weighs the bins, from the edge of the passband to its centre.
    ChannelMixer(FftDescriptor& stream, std::span<const float> taper, int rf_channels);

    /// Sets the frequency of the next transform in bins. After a jump the old tail is not worth following.
    void tune(double bins, bool jumped);
    /// Sets the centre bin and leaves the phase as it is.
    void set_bin(int bin) { old_bin_ = bin_ = bin; }
    void reset_phase() { phase_ = hop_phase_ = 0; }
    int bin() const { return bin_; }

    /// Takes the passband from a spectrum of (re, im) values. Bins outside first..last - 1 count as zero.
    template <class Value>
    void load(std::span<const Value> spectrum, int first, int last);

    /// Joins the loaded transform to a ring, from its complex value number `position` on.
    void emit(std::span<Complex> ring, int position);

private:
    FftDescriptor* stream_ = nullptr;
    std::span<const float> taper_;
    int channels_ = 1;
    std::vector<Complex> work_;
    std::vector<Complex> phasors_; ///< the turns of the tail, then those of the new points

    int bin_ = 0;
    int old_bin_ = 0;
    // Radians.
    double phase_ = 0;      ///< at the first point of the next transform
    double old_phase_ = 0;  ///< at the first point of the stored tail
    double phase_step_ = 0; ///< for each point
    double hop_phase_ = 0;  ///< by which the centre bin turns from one transform to the next
};

} // namespace nivora
