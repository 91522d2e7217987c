/*
 * Fits requested gains to what a receiver can do, by arithmetic for even steps and by search for
 * listed ones. A GainList is shared between threads, so its public methods take the mutex and the
 * private helpers rely on it being held.
 */
#include "hardware/receivers/gain_steps.h"

#include "core/base/saturate.h"
#include "core/params/device_codes.h"

#include <algorithm>
#include <cstdlib>

namespace nivora {

// Division truncates towards zero: with steps of 10 from 0, -17 gives -10; with steps of 3 from
// -10, 0 gives -1.
int GainSteps::fit(int gain_db) const {
    // Both limits are steps, so limiting first gives the same result and cannot overflow.
    return origin + (std::clamp(gain_db, lowest, highest) - origin) / step * step;
}

std::optional<GainSteps> gain_steps_of(int device_code) {
    switch (device_code) {
    case DEV_SDR14:
    case DEV_PERSEUS:
    case DEV_SDRIP: return GainSteps{10, -30, 0};
    case DEV_SDRIQ: return GainSteps{1, -36, 0};
    case DEV_EXCALIBUR: return GainSteps{3, -21, 0};
    case DEV_BLADERF: return GainSteps{3, -21, 21};
    case DEV_AFEDRI_NET: return GainSteps{3, -10, 35, -10};
    case DEV_AIRSPY: return GainSteps{4, -84, 0};
    case DEV_AIRSPY_HF: return GainSteps{6, -48, 0};
    default: return std::nullopt;
    }
}

int GainList::open(std::vector<int> entries, int wanted_db) {
    const std::lock_guard lock(mutex_);
    entries_ = std::move(entries);
    index_ = nearest_to_db(wanted_db);
    // An empty list makes at() throw std::out_of_range.
    return in_db(entries_.at(index_));
}

void GainList::close() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
}

std::optional<int> GainList::choose(int wanted_db) {
    const std::lock_guard lock(mutex_);
    if (entries_.empty())
        return std::nullopt;
    const long change = long{wanted_db} - in_db(entries_[index_]);
    if (change == 0)
        return std::nullopt;
    // With entries 0, 4 and 10 dB, a request for 5 from 4 moves on to 10, where the nearest entry
    // would be 4 again. This needs a list in ascending order.
    if (std::abs(change) == 1)
        index_ = std::clamp<long>(static_cast<long>(index_) + change, 0, std::ssize(entries_) - 1);
    else
        index_ = nearest_to_db(wanted_db);
    return in_db(entries_[index_]);
}

int GainList::current() const {
    const std::lock_guard lock(mutex_);
    return entries_.empty() ? 0 : entries_[index_];
}

int GainList::in_db(int entry) const {
    return saturate_round(static_cast<double>(entry) / units_per_db_);
}

std::size_t GainList::nearest_to_db(int wanted_db) const {
    const auto distance = [&](int entry) { return std::abs(long{in_db(entry)} - wanted_db); };
    // On a tie the earlier entry wins.
    return std::ranges::min_element(entries_, {}, distance) - entries_.begin();
}

} // namespace nivora
