#pragma once

#include "narrowband/morse/element_list.h"
#include "narrowband/morse/keying_signal.h"

#include <functional>

namespace nivora {

/// What the unfiltered signal holds at one place.
struct Reading {
    Complex value; ///< amplitude and phase of the element that would be there
    float power;   ///< mean power, noise and all
};

/// The station's own dash and dot, flat but with their chirp, averaged from the unfiltered signal.
class Waveforms {
public:
    explicit Waveforms(const KeyingSignal& signal) : signal_(signal) {}

    /// Makes the dash, and a dot from its beginning, and measures the listed dashes anew. False if the fit
    /// fails.
    bool make_dash_template(ElementList& list);
    /// The same for the dots, if there are four or more.
    bool make_dot_template(ElementList& list);

    Reading dash_at(double mid) const { return read(dash_template_, mid); }
    Reading dot_at(double mid) const { return read(dot_template_, mid); }

    /// The dashes' power over what the template leaves of it, times the square root of their number.
    float collect_wb_ston(const ElementList& list) const;

    /// When set, is shown each sample that `dot_at` correlates.
    std::function<void(SamplePos position, Complex weight, Complex sample)> trace;

private:
    struct Template {
        int start = 0;                ///< of the first weight, from the element's centre
        std::vector<Complex> weights; ///< their magnitudes sum to 1
    };

    struct Kind;

    std::vector<Complex> average(const ElementList& list, const Kind& kind) const;
    bool make_template(Template& made, const std::vector<Complex>& mean, ElementList& list, const Kind& kind);
    void dot_template_from_dash(const std::vector<Complex>& mean_dash);
    Reading read(const Template& shape, double mid) const;

    const KeyingSignal& signal_;
    Template dash_template_;
    Template dot_template_;
};

} // namespace nivora
