// How a spur is found in transforms that are already there: at first, and again after it has been lost.
#include "narrowband/spurs/spur.h"

#include "dsp/fits.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace nivora {
namespace {

// Settling takes two good passes in a row, so at least two of these are always needed.
constexpr int MOST_REFINEMENTS = 5;

/// The bins whose residual is compared with the window's, counted from its first bin.
constexpr std::array NEIGHBOUR_BINS{-1, SPUR_BINS + 1};

// The neighbours lie at offsets -1 and 8, outside the window's 0 to 6. The first bin must
// therefore be from 1 to `bins - 9`, and the window itself then fits as well.
bool has_room_for_spur(const SpectrumRing& ring, int first_bin) {
    return ring.has_bin(first_bin + NEIGHBOUR_BINS.front()) &&
           ring.has_bin(first_bin + NEIGHBOUR_BINS.back());
}

bool is_small(const PhaseTrack& correction, double allowance) {
    // The limits tighten from phase to step to acceleration, because an error in the step grows
    // with a transform's age and one in the acceleration with its square. An allowance of 3 gives
    // 0.3, 0.03 and 0.003.
    return std::abs(correction.phase) < 0.1 * allowance && std::abs(correction.step) < 0.01 * allowance &&
           std::abs(correction.accel) < 0.001 * allowance;
}

/// Takes off the floor, as seen at the two edges, and scales to a sum of 1. False when nothing is left.
bool normalize_spur_profile(std::span<float, SPUR_BINS> profile) {
    // Powers 1, 1, 3, 9, 3, 1, 1 have a floor of 1. They become 0, 0, 2, 8, 2, 0, 0, and after
    // division by 12 the middle three are 1/6, 2/3 and 1/6.
    const float floor = (profile.front() + profile.back()) / 2;
    for (float& power : profile)
        power = std::max(power - floor, 0.0F);
    const float sum = std::accumulate(profile.begin(), profile.end(), 0.0F);
    // A flat window sums to zero here; written this way the test also refuses a sum that is not a
    // number.
    if (!(sum > 0) || !std::isfinite(sum))
        return false;
    for (float& power : profile)
        power /= sum;
    return true;
}

/// The peak's place within the window; nothing when it lies at an edge.
std::optional<double> spur_profile_peak(std::span<const float, SPUR_BINS> profile) {
    const auto top = std::ranges::max_element(profile);
    // The parabola needs a bin on both sides of the top one.
    if (top == profile.begin() || top == profile.end() - 1)
        return std::nullopt;
    return static_cast<double>(top - profile.begin()) +
           parabolic_peak(std::sqrt(top[-1]), std::sqrt(top[0]), std::sqrt(top[1])).position;
}

} // namespace

/// The first estimates of frequency and polarization, from power alone. Returns the power in each bin.
std::optional<Spur::Shape> Spur::find_profile(int newest, int transforms) {
    std::array<CrossPower, SPUR_BINS> coherency;
    // Reads the kept records, not the ring, so the windows must have been recorded beforehand.
    for (int age = 0; age < transforms; ++age) {
        const Window& window = record_of(newest - age).window;
        for (int n = 0; n < SPUR_BINS; ++n)
            coherency[n] += cross_power(window[0][n], window[1][n]);
    }
    Shape profile;
    std::ranges::transform(coherency, profile.begin(), polarized_power);
    const auto peak = normalize_spur_profile(profile) ? spur_profile_peak(profile) : std::nullopt;
    if (!peak)
        return std::nullopt;
    spur_freq_ = spur_bin_ + *peak;

    CrossPower weighted;
    // Weighting by the profile lets the bins where the carrier is strong decide the polarization,
    // and gives no weight to bins at or below the floor.
    for (int n = 0; n < SPUR_BINS; ++n)
        weighted += profile[n] * coherency[n];
    polarization_ = SignalPolarization::dominant_in(weighted);
    return profile;
}

bool Spur::stands_out() const {
    // Averaging n values lowers the noise by the root of n. With a noise of 1 and 9 transforms,
    // the amplitude must be above 3 * 1 / 3 = 1.
    return model_.ampl > 3 * model_.noise / std::sqrt(context_->avgnum);
}

bool Spur::fit_new_spur(int newest, const Shape& profile) {
    // Until the frequency is known, the profile stands in for the shape.
    Shape alternating;
    // The profile holds powers and has no signs, so alternate ones are given here. They go by the
    // absolute bin number, so the pattern stays the same wherever the window starts.
    for (int n = 0; n < SPUR_BINS; ++n)
        alternating[n] = (spur_bin_ + n) % 2 == 0 ? profile[n] : -profile[n];
    for (int age = 0; age < context_->avgnum; ++age)
        project(record_of(newest - age), alternating);

    model_.track = {};
    // Fitted around an all-zero track, the samples keep their full phase, so the correction
    // returned is the track itself.
    model_.track = fit(newest, {}).wrapped();
    // The order matters: the refinement starts from this first fit, and the residual is only
    // meaningful for a refined model. A failure stops the chain, but leaves the new estimates in
    // the spur.
    const bool found = stands_out() && refine_new_spur(newest) && leaves_flat_residual(newest);
    model_.avg_accel = model_.track.accel;
    return found;
}

/// Measures with the true shape and fits again, until the track has settled.
bool Spur::refine_new_spur(int newest) {
    // Each pass resolves whole turns against this same power-based estimate, so an error in one
    // pass cannot carry the choice of turn into the next.
    const double first_estimate = spur_freq_;
    bool was_nearly_settled = false;
    for (int pass = 0; pass < MOST_REFINEMENTS; ++pass) {
        PhaseTrack track = model_.track;
        // The frequency changes along an accelerating track, so each transform is measured with
        // the shape for its own step.
        for (int age = 0; age < context_->avgnum; ++age, track = track.previous())
            measure(record_of(newest - age), context_->frequency_of(track.step, first_estimate));
        // The samples are turned back by the very track that is corrected below; the two must be
        // the same, or the correction would not fit.
        const PhaseTrack correction = fit(newest, model_.track);
        if (!stands_out())
            return false;
        model_.track = model_.track.corrected_by(correction).wrapped();
        spur_freq_ = context_->frequency_of(model_.track.step, first_estimate);
        // One small correction is not enough: the pass before must have been within three times
        // the limits. The first pass can therefore never end the loop with success.
        if (was_nearly_settled && is_small(correction, 1))
            return true;
        was_nearly_settled = is_small(correction, 3);
    }
    return false;
}

/// A true carrier leaves nothing but noise, the same inside its window as beside it.
bool Spur::leaves_flat_residual(int newest) {
    const SpectrumRing& ring = context_->ring;
    const int transforms = context_->avgnum;
    // Nine sums: seven for the window's bins, then two for the neighbours.
    std::array<double, SPUR_BINS + NEIGHBOUR_BINS.size()> residual{};
    PhaseTrack track = model_.track;
    for (int age = 0; age < transforms; ++age, track = track.previous()) {
        // The window comes from the record and has the model taken off here, while the neighbours
        // are read from the ring as they are. Nothing is written, so a spur that is refused leaves
        // the transforms unchanged.
        const Window& window = record_of(newest - age).window;
        const Window model = modelled_window(track.phase, context_->frequency_of(track.step, spur_freq_));
        for (int channel = 0; channel < ring.channels; ++channel) {
            for (int n = 0; n < SPUR_BINS; ++n)
                residual[n] += std::norm(window[channel][n] - model[channel][n]);
            for (int n = 0; n < std::ssize(NEIGHBOUR_BINS); ++n)
                residual[SPUR_BINS + n] +=
                    std::norm(ring.value(newest - age, spur_bin_ + NEIGHBOUR_BINS[n], channel));
        }
    }
    // The root mean square residual of one bin, over all nine bins and the transforms, with the
    // channels added together.
    const double level =
        std::sqrt(std::accumulate(residual.begin(), residual.end(), 0.0) / transforms / residual.size());
    double unevenness = 0;
    for (const double power : residual)
        unevenness += std::pow(std::sqrt(power / transforms) - level, 2) / residual.size();
    // The first term allows for a model error of 2% of the amplitude, the second for the scatter
    // of averaged noise. With an amplitude of 100, a level of 4 and 16 transforms the limit is 2 +
    // 0.5 = 2.5.
    return std::sqrt(unevenness) <= 0.02 * model_.ampl + 0.5 * level / std::sqrt(transforms);
}

std::optional<Spur> Spur::capture(SpurContext& context, int first_bin, int newest) {
    if (!has_room_for_spur(context.ring, first_bin))
        return std::nullopt;
    Spur spur(context, first_bin);
    // All windows are recorded before anything is subtracted, since the fit and its later passes
    // measure the same untouched values again.
    for (int age = 0; age < context.avgnum; ++age)
        spur.record_of(newest - age).window = spur.read_window(newest - age);
    const auto profile = spur.find_profile(newest, context.avgnum);
    if (!profile || !spur.fit_new_spur(newest, *profile))
        return std::nullopt;

    // The ring is changed only from here on, after every test has passed. Walking the track back
    // gives each transform its own phase and frequency.
    PhaseTrack track = spur.model_.track;
    for (int age = 0; age < context.avgnum; ++age, track = track.previous())
        spur.subtract(newest - age, track.phase, context.frequency_of(track.step, spur.spur_freq_));
    return spur;
}

/// For transforms older than the fit, where the model may no longer hold.
void Spur::clean_if_it_helps(int block, double phase, double bins) const {
    const Window window = read_window(block);
    const Window model = modelled_window(phase, bins);
    // The change in the window's total power if the model were subtracted. For a value of 1, a
    // model of 1.5 gives 0.25 - 1 = -0.75 and is taken off, while a model of 3 gives 4 - 1 = 3 and
    // the transform is left alone.
    float change = 0;
    for (int channel = 0; channel < context_->ring.channels; ++channel)
        for (int n = 0; n < SPUR_BINS; ++n)
            change += std::norm(window[channel][n] - model[channel][n]) - std::norm(window[channel][n]);
    if (change <= 0)
        subtract(block, phase, bins);
}

std::optional<int> Spur::reacquire(int block, int reach) {
    constexpr double HIGHEST_PEAK = 4.5; // within the window
    if (!has_room_for_spur(context_->ring, spur_bin_))
        return std::nullopt;
    // Uses one window more than the fit does, which is as many as the records are sure to hold.
    const auto profile = find_profile(block, context_->avgnum + 1);
    if (!profile || spur_freq_ - spur_bin_ > HIGHEST_PEAK || !fit_new_spur(block, *profile))
        return std::nullopt;

    // Transforms from before the loss were already cleaned while the spur was tracked, and must
    // not have it subtracted twice. With a reach of 100 and 12 blocks since the loss, 12 are
    // cleaned.
    const int transforms = std::min(reach, blocks_since_loss_);
    // Visits the transforms from newest to oldest. Each frequency found is the estimate for the
    // next, so whole turns are still resolved correctly when the spur has drifted far from where
    // it is now.
    const auto walk_back = [&](auto visit) {
        PhaseTrack track = model_.track;
        double bins = spur_freq_;
        for (int age = 0; age < transforms; ++age, track = track.previous())
            visit(age, track.phase, bins = context_->frequency_of(track.step, bins));
    };
    // A first walk that changes nothing: the spur must stay within one bin of the window's centre
    // all the way back, as the window is not moved along with it. Checking this during the
    // cleaning could leave it half done.
    bool within_window = true;
    walk_back([&](int, double, double bins) { within_window &= std::abs(offset_from_centre(bins)) <= 1; });
    if (!within_window)
        return std::nullopt;

    walk_back([&](int age, double phase, double bins) {
        // The fit covers the newest `avgnum` transforms, so there the model is subtracted without
        // a test.
        if (age < context_->avgnum)
            subtract(block - age, phase, bins);
        else
            clean_if_it_helps(block - age, phase, bins);
        // `subtract` leaves the stored powers as they were, and the display sums are rebuilt from
        // them once the caller is told how many transforms were cleaned.
        for (int n = 0; n < SPUR_BINS; ++n)
            context_->ring.update_power(block - age, spur_bin_ + n);
    });
    // This ends the lost state, so it comes only after the cleaning, whose length was taken from
    // the same count.
    blocks_since_loss_ = 0;
    return transforms;
}

} // namespace nivora
