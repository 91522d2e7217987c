#pragma once

#include "wideband/calibration/per_channel.h"

#include <optional>

// Finds a pulse generator's repetition rate and signal-to-noise ratio in raw input samples.
namespace nivora {

struct InputStatistics {
    double mean = 0;
    double minimum = 0;
    double maximum = 0;

    static InputStatistics of(std::span<const double> samples);
    double peak() const { return maximum > -minimum ? maximum : -minimum; }
};

/// The power of each sample instant over all A/D channels, without their DC offsets.
std::vector<double> sample_power(const PerChannel<double>& samples);

struct PulseTrain {
    double period; ///< samples
    double peak_power;
    double signal_to_noise; ///< dB
    int last_pulse;         ///< its sample
};

class PulseMeter {
public:
    /// Nothing when the frame shows no train of short, regular pulses.
    std::optional<PulseTrain> measure(std::span<const double> power);

private:
    double peak_hold_ = 1; ///< halves from frame to frame
};

} // namespace nivora
