#pragma once

#include <span>
#include <vector>

namespace nivora {

/// First-FFT bins, both ends included.
struct MaskRange {
    int first = 0;
    int last = -1;

    int size() const { return last - first + 1; }
    bool contains(int bin) const { return first <= bin && bin <= last; }
    bool overlaps(MaskRange other) const { return first <= other.last && other.first <= last; }
};

/// The parts of the spectrum that the searches for signals go by.
struct MaskLayout {
    MaskRange usable;   ///< bins that are processed at all
    MaskRange passband; ///< bins where the desired response is at least a half
    int block_width;    ///< bins over which noise is judged at a time
};

/// The working copy of the strong-signal mask. A positive value is the amplitude factor that brings a
/// strong signal down to the allowed level.
class BinMask {
public:
    static constexpr float WEAK = 0;
    static constexpr float MARKED = -1; ///< off the weak path, but not attenuated

    explicit BinMask(int bins) : values_(bins, WEAK), previous_(bins, WEAK), hold_(bins) {}

    int size() const { return static_cast<int>(values_.size()); }
    float& operator[](int bin) { return values_[bin]; }
    float operator[](int bin) const { return values_[bin]; }
    std::span<const float> values() const { return values_; }

    bool is_weak(int bin) const { return values_[bin] == WEAK; }
    bool is_attenuated(int bin) const { return values_[bin] > 0; }
    bool is_marked(int bin) const { return values_[bin] < 0; }
    int count_strong(MaskRange range) const;
    /// The deepest attenuation in `range`, or 0 when there is none.
    float smallest_factor(MaskRange range) const;

    /// Takes a weak bin off the weak path; any other keeps its value.
    void mark(int bin) {
        if (is_weak(bin))
            values_[bin] = MARKED;
    }
    /// Keeps a bin off the weak path for that many calls of apply_hold.
    void hold(int bin, int updates) { hold_[bin] = updates; }
    void release(int bin) {
        values_[bin] = WEAK;
        hold_[bin] = 0;
    }
    void fill(MaskRange range, float value);

    /// Restarts the hold of every strong bin and marks those still held, so that a keyed signal stays on the
    /// strong path between its dots. An attenuation relaxes only slowly from the remembered mask.
    void apply_hold(int updates);
    void remember() { previous_ = values_; }

private:
    std::vector<float> values_;
    std::vector<float> previous_;
    std::vector<int> hold_;
};

/// The number of updates, `interval` apart, that span `seconds`, as far as a hold can count.
int hold_updates(float seconds, float interval);

} // namespace nivora
