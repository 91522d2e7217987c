#pragma once

#include "narrowband/morse/element_list.h"
#include "narrowband/morse/keying_signal.h"
#include "narrowband/morse/pulse_shape.h"

#include <optional>

namespace nivora {

struct DashMatch {
    double element_pos;
    float corr_quality; ///< about 1 for a perfect match
    Complex element_coh;
};

/// The keying template: a dash as the baseband filter passes it, and the search for it in the coherent
/// signal.
class DashFinder {
public:
    explicit DashFinder(const KeyingSignal& signal) : signal_(signal) {}

    // Both give a better dot length, or nothing when they could make no template.

    /// From an ideal dash.
    std::optional<float> make_cw_dot_filter(float cwbit_pts);
    /// From the average of the listed dashes from `first` on, once there is a template.
    std::optional<float> cw_refine_speed(const ElementList& list, int first);

    /// Climbs to the best match near a dash that seems to be centred at `centre`.
    std::optional<DashMatch> cw_correlate(double centre) const;

    int keying_template_len() const { return static_cast<int>(shape_.keying_template.size()); }
    float chirp_angle() const { return shape_.chirp_angle; }

private:
    struct Correlation {
        Complex amplitude;
        float coefficient;
    };

    /// The best match as it looks from one place, and the samples from there to it.
    struct Probe {
        DashMatch match;
        float offset;
        int step;
    };

    std::optional<Probe> probe(SamplePos corr_pos) const;
    bool adopt(std::optional<PulseShape> shape);
    Correlation correlation_from(SamplePos corr_pos) const;

    const KeyingSignal& signal_;
    int cw_filter_len_ = 0; ///< samples looked at around a dash
    PulseShape shape_{};
    PulseEdge ideal_edge_{};
    double keying_template_energy_ = 0;
};

} // namespace nivora
