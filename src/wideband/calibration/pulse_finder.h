#pragma once

#include "dsp/fft/fft.h"
#include "wideband/calibration/per_channel.h"

#include <optional>

// The first step of the filter calibration: from a first-FFT transform to the single pulses in it.
namespace nivora {

/// The first FFT's window during a calibration.
inline constexpr int CALIBRATION_WINDOW_POWER = 4;

/// Points of the calibration's own transform: room for one pulse period.
int calibration_size(float pulse_period);

class PulseFinder {
public:
    struct Range {
        int start;
        int end;

        bool empty() const { return start >= end; }
    };

    PulseFinder(int bins, float pulse_period, bool iq_input);

    /// Takes a transform back to the time domain. Gives the samples in which to look for pulses, empty when
    /// noise fills them all, and nothing while the pulses' level is still being learnt.
    std::optional<Range> load(PerChannel<Complex> spectrum);

    /// The peak of the next pulse of that transform.
    std::optional<int> next_peak();

    bool is_weak(int peak) const;
    /// Samples within 9 dB of the peak.
    int width(int peak) const;
    /// Samples by which the second RF channel has the pulse later than the first.
    float time_difference(int peak) const;

    /// The pulse alone, cut halfway or so to its neighbours, in calibration_size points with its peak at 0.
    PerChannel<Complex> cut_out(int peak) const;

private:
    void undo_window(std::span<Complex> samples) const;
    float power_near(int peak, int offset) const;
    int distance_to_neighbour(int peak, int first, int end) const;

    float period_;
    int size_;
    bool iq_input_;
    Fft fft_;
    std::vector<float> calib_window_;
    PerChannel<Complex> time_;
    std::vector<float> calib_power_; ///< of the middle half, where the window can be undone
    float average_peak_ = 0;
    float samples_seen_ = 0;
    Range search_{0, 0};
};

} // namespace nivora
