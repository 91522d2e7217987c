#pragma once

#include "dsp/complex.h"

#include <array>
#include <span>
#include <vector>

namespace nivora {

/// One of the windows, 4 to 256 points wide, over which a pulse may be subtracted.
struct PulseWindow {
    int width;
    float edge;   ///< the pulse's power at the rim, relative to its peak
    float weight; ///< the most power, relative to the peak, that the outer half may hold
};

/// What an impulse looks like in timf2. Once the filters are calibrated every signal has passed exactly the
/// desired response, so its transform is the shape of all pulses; they differ only in amplitude, phase and
/// where between two samples they fall.
class ImpulseShape {
public:
    static constexpr int POSITIONS = 256; ///< between two samples

    explicit ImpulseShape(std::span<const float> desired_response);

    /// Points from the peak to where the power has fallen by 15 dB.
    int half_width() const { return blanker_pulsewidth_; }
    /// Points in a template: the width of the widest window.
    int size() const { return blanker_widths_.back().width; }
    /// Points that must follow a peak before it can be dealt with.
    int reach() const { return half_width() + size() / 2; }
    std::span<const PulseWindow> windows() const { return blanker_widths_; }

    /// The phase of the passband's centre frequency, `offset` points from a peak.
    Complex carrier(int offset) const { return std::polar(1.0F, carrier_step_ * static_cast<float>(offset)); }

    /// The template, 1 at its centre size() / 2, whose three top samples are like these once rid of the
    /// carrier.
    std::span<const Complex> matching_template(float before, float peak, float after) const;

private:
    std::span<const Complex> template_at(int position) const;
    void make_templates(std::span<const float> desired_response);
    void make_position_table();

    int blanker_pulsewidth_;
    float carrier_step_; ///< radians per point
    std::vector<PulseWindow> blanker_widths_;
    std::vector<Complex> blanker_templates_;
    std::array<int, POSITIONS> blanker_postab_{}; ///< from apparent to true position
};

} // namespace nivora
