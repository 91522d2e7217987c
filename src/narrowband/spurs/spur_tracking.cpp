// How a spur is followed from one transform into the next.
#include "narrowband/spurs/spur.h"

#include "core/base/saturate.h"

#include <algorithm>
#include <cmath>

namespace nivora {
namespace {

constexpr int MOST_REFITS = 5;
constexpr int SETTLED_SHAPE_STEPS = 2;
constexpr float SMALLEST_POLARIZATION_ERROR = 0.0001F; // share of the power
constexpr float NOTICEABLE_POLARIZATION_CHANGE = 0.05F;
constexpr int LONGEST_LOSS = 1'000'000; // transforms

} // namespace

/// 0 while the frequency lies in the window's third or fourth bin; else how many bins it is off.
int Spur::offset_from_centre(double bins) const {
    const int bin = clamp_to_int(bins, -SPUR_BINS, context_->ring.bins + SPUR_BINS) - spur_bin_;
    return bin - std::clamp(bin, 2, 3);
}

/// A spur that reaches the edge of the spectrum is lost, and its window is moved clear of the edge.
void Spur::shift_spur_window(int direction) {
    const int bins = context_->ring.bins;
    spur_bin_ += direction;
    if (spur_bin_ < SPUR_BINS || spur_bin_ > bins - SPUR_BINS) {
        const int clear_of_edge = spur_bin_ < SPUR_BINS ? 2 * SPUR_BINS : bins - 2 * SPUR_BINS;
        spur_bin_ = std::clamp(clear_of_edge, 0, bins - SPUR_BINS);
        blocks_since_loss_ = 1;
        return;
    }
    for (Record& record : records_) {
        for (auto& values : record.window) {
            if (direction > 0)
                *std::shift_left(values.begin(), values.end(), 1) = 0;
            else
                *(std::shift_right(values.begin(), values.end(), 1) - 1) = 0;
        }
    }
}

/// False when the spur has jumped by more than a bin, or has reached the edge of the spectrum.
bool Spur::centre_window() {
    const int offset = offset_from_centre(spur_freq_);
    if (std::abs(offset) == 1)
        shift_spur_window(offset);
    return std::abs(offset) <= 1 && !lost();
}

void Spur::refit_spur(int block) {
    const PhaseTrack predicted = model_.track.next();
    model_.track = predicted.corrected_by(fit(block, predicted)).previous();
}

/// Measures every transform of the fit with the shape that the track now gives it. Returns the largest
/// change of shape, or nothing when the track leaves the middle of the window.
std::optional<int> Spur::remeasure(int block) {
    int largest_change = 0;
    PhaseTrack track = model_.track.next();
    double bins = spur_freq_;
    for (int age = 0; age < context_->avgnum; ++age, track = track.previous()) {
        bins = context_->frequency_of(track.step, bins);
        if (offset_from_centre(bins) != 0)
            return std::nullopt;
        Record& record = record_of(block - age);
        const int change = std::abs(SpurShapeTable::position_of(bins) - record.position);
        if (change != 0)
            measure(record, bins);
        largest_change = std::max(largest_change, change);
    }
    return largest_change;
}

/// Moves the polarization a little towards what has leaked into the opposite one. True if that was much.
bool Spur::update_spur_pol(int block) {
    CrossPower sum;
    for (int age = 0; age < context_->avgnum; ++age)
        sum += cross_power(record_of(block - age).matched, record_of(block - age).opposite);
    const SignalPolarization error = SignalPolarization::dominant_in(sum);
    if (std::norm(error.y) <= SMALLEST_POLARIZATION_ERROR)
        return false;

    const SignalPolarization old = polarization_;
    const Complex first = error.x * old.x - error.y * std::conj(old.y);
    const Complex second = error.x * old.y + error.y * old.x;
    SignalPolarization fresh{std::abs(first), second * std::polar(1.0F, -std::arg(first))};
    if (old.x * fresh.x + (old.y * std::conj(fresh.y)).real() < 0)
        fresh = {-fresh.x, -fresh.y};

    const float share = 1 / static_cast<float>(context_->avgnum);
    const float x = std::lerp(old.x, fresh.x, share);
    const Complex y = old.y + share * (fresh.y - old.y);
    // Not `normalized`: a change of sign would turn the spur's phase by half a turn against its track.
    const float length = std::sqrt(x * x + std::norm(y));
    polarization_ = {x / length, y / length};
    return share * std::hypot(fresh.x - old.x, std::abs(fresh.y - old.y)) > NOTICEABLE_POLARIZATION_CHANGE;
}

/// Brings the model up to `block`; false when the spur is no longer there.
bool Spur::follow_into(int block) {
    spur_freq_ = context_->frequency_of(model_.track.next().step, spur_freq_);
    const bool centred = centre_window();
    record_of(block).window = read_window(block);
    if (!centred)
        return false;
    measure(record_of(block), spur_freq_);

    std::optional<int> change;
    int refits = 0;
    do {
        refit_spur(block);
        change = remeasure(block);
    } while (change > SETTLED_SHAPE_STEPS && ++refits < MOST_REFITS);
    if (change != 0)
        refit_spur(block);
    if (!(std::abs(model_.ampl) >= model_.noise / std::sqrt(0.5 * context_->avgnum)))
        return false;
    if (context_->ring.channels == 2 && update_spur_pol(block))
        refit_spur(block);

    model_.avg_accel = context_->fitter.averaged_accel(model_.avg_accel, model_.track.accel);
    model_.track = model_.track.next().wrapped();
    spur_freq_ = context_->frequency_of(model_.track.step, spur_freq_);
    return centre_window();
}

void Spur::track(int block) {
    if (follow_into(block))
        subtract(block, model_.track.phase, spur_freq_);
    else
        blocks_since_loss_ = 1;
}

bool Spur::record_while_lost(int block) {
    constexpr int YOUNG_LOSS = 5;
    if (const int offset = offset_from_centre(spur_freq_); blocks_since_loss_ == 1 && offset != 0)
        shift_spur_window(offset < 0 ? -1 : 1);
    record_of(block).window = read_window(block);

    const int age = blocks_since_loss_++;
    if (blocks_since_loss_ > LONGEST_LOSS)
        blocks_since_loss_ -= 210 * context_->avgnum; // keeps the rhythm of the attempts
    return (age <= YOUNG_LOSS ? 2 : 20) * age % context_->avgnum == 0;
}

} // namespace nivora
