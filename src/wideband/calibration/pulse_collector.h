#pragma once

#include "wideband/calibration/pulse_finder.h"
#include "wideband/calibration/pulse_spectrum.h"

namespace nivora {

/// One point of a frequency response.
struct PowerAndPhase {
    float power = 0;
    float phase = 0;
};

/// Averages the spectra of a pulse generator's pulses. The generator's own spectrum is flat, so the average
/// is the response of the receiver, the installed correction included.
class PulseCollector {
public:
    static constexpr int REFERENCE_PULSES = 4;
    static constexpr int LOWEST_SN_DB = 13;

    struct Counts {
        int accepted = 0;
        int wide = 0;
        int weak = 0;
        int signal_to_noise = 0;
        int spur = 0;
    };
    /// The pulses' signal-to-noise ratio in one RF channel, dB.
    struct Quality {
        std::optional<float> reference; ///< of the first few
        std::optional<float> latest;
    };
    struct Outcome {
        std::optional<PulseFinder::Range> searched;
        bool too_noisy = false; ///< the reference has just been completed, below LOWEST_SN_DB
    };

    PulseCollector(int bins, int channels, float pulse_period, bool iq_input);

    Outcome add_transform(PerChannel<Complex> spectrum);

    /// The average so far, of mean power 1 and without delay; nothing before a pulse has been accepted.
    std::optional<PerChannel<PowerAndPhase>> average() const;

    const Counts& counts() const { return counts_; }
    std::span<const Quality> quality() const { return quality_; }
    float worst_reference_db() const;
    /// Samples by which the second RF channel is later than the first.
    float time_difference() const;
    /// The pulse analysed last; empty before the first.
    const PerChannel<Complex>& latest_pulse() const { return latest_pulse_; }

private:
    struct ChannelSums {
        double reference_noise = 0;
        double reference_peak = 0;
        std::vector<double> power;
        std::vector<double> curvature;
    };

    bool is_usable(int peak);
    std::vector<PulseSpectrum> analyse(int peak);
    void add_to_reference(std::span<const PulseSpectrum> spectra);
    bool is_like_reference(std::span<const PulseSpectrum> spectra);
    void accept(std::span<const PulseSpectrum> spectra);

    float period_;
    bool iq_input_;
    PulseFinder finder_;
    Fft fft_;
    Counts counts_;
    std::vector<Quality> quality_;
    PerChannel<Complex> latest_pulse_;
    std::vector<ChannelSums> calib_pulse_sum_;
    double total_weight_ = 0;
    int reference_pulses_ = 0;
    double time_difference_sum_ = 0;
    int time_differences_ = 0;
};

} // namespace nivora
