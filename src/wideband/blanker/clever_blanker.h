#pragma once

#include "wideband/blanker/pass.h"
#include "wideband/blanker/pulse_shape.h"

#include <optional>

namespace nivora {

/// Finds pulses, the strongest of a group first, and subtracts them. What lay under a pulse is kept.
class CleverBlanker {
public:
    struct Levels {
        float limit; ///< power above which a point may be a pulse
        float noise;
        float gain; ///< see subtract_pulse
    };
    struct Result {
        int pulses = 0; ///< removed
        int stop = 0;   ///< the pass's end, or the start of a pulse that has not wholly arrived
    };

    CleverBlanker(Timf2Ring ring, ImpulseShape shape);

    const ImpulseShape& shape() const { return shape_; }
    Result run(BlankerPass pass, const Levels& levels, StrongestPoint& strongest);

private:
    bool handled(int point) const { return blanker_flags_[ring_.wrap(point)] != 0; }
    void set_handled(int point) { blanker_flags_[ring_.wrap(point)] = 1; }
    void forget(BlankerPass pass);
    int next_candidate(int point, int end, float limit) const;
    std::optional<int> find_peak(int candidate, int end) const;
    int skip_slope(int peak, int end) const;
    void blanker_mark(int peak, BlankerPass pass);

    Timf2Ring ring_;
    ImpulseShape shape_;
    std::vector<std::uint8_t> blanker_flags_; ///< the point belongs to a pulse that has had its turn
};

} // namespace nivora
