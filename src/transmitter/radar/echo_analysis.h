#pragma once

#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace nivora {

/// The spectra that follow each pulse, summed with forgetting.
struct EchoPicture {
    int radar_bins = 0;
    int radar_echo_lines = 0; ///< the first lies ten lines before the end of the pulse
    std::vector<float> power; ///< line after line
};

/// Finds the station's own pulses in a stream of power spectra and averages what follows them. A pulse is
/// told from any other signal by the receiver being muted around it.
class EchoAnalysis {
public:
    struct Size {
        int width;
        int height;
    };

    /// `power_ring` holds a power of two of lines of `bins` values. The analysis begins at `first_line`.
    EchoAnalysis(std::span<const float> power_ring, int bins, int first_line, double line_seconds,
                 Size largest_picture);

    /// The line of the ring that is to be analysed next.
    int next_line() const { return static_cast<int>(lines_ & line_mask_); }

    /// Takes that line in. Returns the number of echoes that it has completed.
    int analyse_line(double averaging_seconds);

    /// For a window of another size: the lock stays, and so does the part of the picture that still fits.
    void fit_picture(Size largest_picture);

    bool locked() const { return radar_interval_.has_value(); }
    /// From pulse to pulse; a guess of 100 lines before the lock.
    double period_seconds() const { return line_seconds_ * radar_interval_.value_or(100); }
    const EchoPicture& picture() const { return picture_; }

private:
    using Line = long; ///< counted on for ever; its low bits are the place in the ring

    struct LineSummary {
        float ratio; ///< of the peak to the background
        float background;
        int peak_bin;
    };

    std::span<const float> line(Line n) const { return power_ring_.subspan((n & line_mask_) * bins_, bins_); }
    const LineSummary& summary(Line n) const { return summaries_[n & line_mask_]; }
    static LineSummary summarise(std::span<const float> power);

    std::optional<Line> next_pulse(Line& from) const;
    void search();
    bool muted_around(const std::vector<Line>& pulses) const;
    void lock_on(const std::vector<Line>& pulses);
    void follow();
    void expect_echo(Line pulse);
    Line end_of_pulse(Line pulse) const;
    void rg_average_echo(Line first, float radar_decay);

    std::span<const float> power_ring_;
    int bins_;
    Line line_mask_;
    double line_seconds_;
    Size largest_picture_;
    std::vector<LineSummary> summaries_;

    Line lines_;        ///< the end of what has been analysed
    Line window_start_; ///< pulses before it have been dealt with
    float threshold_ = 0;
    std::optional<int> radar_interval_;
    int radar_pulse_bin_ = 0;
    int radar_first_bin_ = 0;
    std::deque<Line> radar_pulses_; ///< whose echoes are not all in yet
    EchoPicture picture_;
};

} // namespace nivora
