/*
 * Holds the steps that finding and following a spur share: reading its window, measuring it,
 * modelling it, subtracting it and fitting its phase. A window is reduced to one complex value per
 * transform by weighting its bins with the expected shape and combining the channels by
 * polarization. `fit` turns a run of these values into a track correction, and `subtract` takes
 * the modelled carrier out of the ring. The fitter and shape table are shared by the spurs through
 * the context.
 */
#include "narrowband/spurs/spur.h"

#include "core/base/ring.h"

#include <cmath>
#include <numbers>

namespace nivora {

double SpurContext::frequency_of(double step, double near_bins) const {
    const double turns = -step / (2 * std::numbers::pi); // the stored transforms are conjugated
    // With a hop ratio of 0.5, 0.2 turns and an estimate of 100.2, round(50.1 - 0.2) + 0.2 = 50.2
    // turns, or 100.4 bins. Solutions lie 1 / `hop_ratio` bins apart, so the estimate must be
    // within half of that.
    return (std::round(near_bins * hop_ratio - turns) + turns) / hop_ratio;
}

Spur::Spur(SpurContext& context, int first_bin)
    : context_(&context), spur_bin_(first_bin), records_(round_up_to_power_of_2(context.avgnum + 1)) {}

Spur::Window Spur::read_window(int block) const {
    const SpectrumRing& ring = context_->ring;
    // With one RF channel the second row stays zero, so two-channel formulas still hold.
    Window window{};
    for (int channel = 0; channel < ring.channels; ++channel)
        for (int n = 0; n < SPUR_BINS; ++n)
            window[channel][n] = ring.value(block, spur_bin_ + n, channel);
    return window;
}

void Spur::project(Record& record, const Shape& shape) const {
    std::array<Complex, 2> sums;
    for (int channel = 0; channel < context_->ring.channels; ++channel)
        for (int n = 0; n < SPUR_BINS; ++n)
            sums[channel] += shape[n] * record.window[channel][n];
    record.matched = polarization_.matched(sums[0], sums[1]);
    record.opposite = polarization_.opposite(sums[0], sums[1]);
}

void Spur::measure(Record& record, double bins) const {
    record.position = SpurShapeTable::position_of(bins);
    project(record, context_->shapes.shape(record.position, spur_bin_));
}

Spur::Window Spur::modelled_window(double phase, double bins) const {
    const Shape shape = context_->shapes.shape(SpurShapeTable::position_of(bins), spur_bin_);
    const Complex value(model_.ampl * std::polar(1.0, phase));
    Window window;
    for (int n = 0; n < SPUR_BINS; ++n) {
        window[0][n] = shape[n] * polarization_.x * value;
        window[1][n] = shape[n] * polarization_.y * value;
    }
    return window;
}

void Spur::subtract(int block, double phase, double bins) const {
    const SpectrumRing& ring = context_->ring;
    const Window model = modelled_window(phase, bins);
    for (int channel = 0; channel < ring.channels; ++channel)
        for (int n = 0; n < SPUR_BINS; ++n)
            ring.store_value(block, spur_bin_ + n, channel,
                             ring.value(block, spur_bin_ + n, channel) - model[channel][n]);
}

/// Fits the measured values around `track`, which is that of `newest`, and returns its correction.
PhaseTrack Spur::fit(int newest, PhaseTrack track) {
    const auto samples = context_->fitter.samples();
    // Taking out the expected phase leaves only the track's error to be fitted. Samples run from
    // oldest to newest: with an `avgnum` of 4, age 0 goes to index 3.
    for (int age = 0; age < context_->avgnum; ++age, track = track.previous())
        samples[context_->avgnum - 1 - age] =
            ComplexDouble(record_of(newest - age).matched) * std::polar(1.0, -track.phase);
    return context_->fitter.fit_spur_track(model_);
}

} // namespace nivora
