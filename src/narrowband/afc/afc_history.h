#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace nivora {

/// What the AFC made of one transform of the main channel. A negative frequency is none.
struct AfcPoint {
    double track = -1; ///< Hz, where the mixer was
    double fit = -1;
    double peak = -1;
    float snr = 0; ///< log10 of the power ratio
};

/// The AFC's recent past, for its window. Positions count transforms and never wrap.
/// The narrowband thread writes and the screen thread reads.
class AfcHistory {
public:
    using Position = std::int64_t;

    struct Span {
        Position fit_start = 0;
        Position end = 0; ///< follows the newest fitted point
    };

    void reset(int capacity) {
        const std::scoped_lock guard(lock_);
        slots_.assign(capacity, {});
        span_ = {};
    }

    /// Lets `change` edit the point at `position`.
    template <class Change>
    void edit(Position position, Change change) {
        const std::scoped_lock guard(lock_);
        if (position < 0 || slots_.empty())
            return;
        Slot& slot = slots_[position % slots_.size()];
        if (slot.position != position)
            slot = {position, {}};
        change(slot.point);
    }

    AfcPoint at(Position position) const {
        const std::scoped_lock guard(lock_);
        if (position < 0 || slots_.empty())
            return {};
        const Slot& slot = slots_[position % slots_.size()];
        AfcPoint point = slot.position == position ? slot.point : AfcPoint{};
        if (position < span_.fit_start)
            point.fit = -1; // only the latest fit is of interest
        return point;
    }

    void set_span(Span span) {
        const std::scoped_lock guard(lock_);
        span_ = span;
    }

    Span span() const {
        const std::scoped_lock guard(lock_);
        return span_;
    }

private:
    struct Slot {
        Position position = -1;
        AfcPoint point;
    };

    mutable std::mutex lock_;
    std::vector<Slot> slots_;
    Span span_;
};

inline AfcHistory afc_graph;

} // namespace nivora
