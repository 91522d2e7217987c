#pragma once

#include "dsp/complex.h"
#include "wideband/calibration/per_channel.h"

namespace nivora {

/// A filter correction that is being worked on, at a resolution of its own.
struct FilterCorrection {
    PerChannel<Complex> factors;
    std::vector<float> desired;

    /// The installed one, brought to `points`: a power of two, at most fft1_size.
    static FilterCorrection installed(int points);

    int points() const { return static_cast<int>(desired.size()); }
    int channels() const { return static_cast<int>(factors.size()); }

    /// The passband is wide enough to be installed, now and whenever the file is read.
    bool is_installable() const;
    void install() const;
    /// Writes dsp_<mode>_corr as a full set.
    void save() const;
};

} // namespace nivora
