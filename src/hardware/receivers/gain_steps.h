#pragma once

#include <mutex>
#include <optional>
#include <vector>

// The gains that receivers can be set to.
namespace nivora {

/// Evenly spaced gains, in dB.
struct GainSteps {
    int step;
    int lowest;
    int highest;
    int origin = 0; ///< one of the steps; a gain between two goes towards it

    int fit(int gain_db) const;
};

/// Nothing for a device whose gains are not evenly spaced.
std::optional<GainSteps> gain_steps_of(int device_code);

/// The uneven gains of a tuner, as its library lists them while it is open. The input thread fills and
/// empties the list; whoever changes the gain chooses from it.
class GainList {
public:
    explicit GainList(int units_per_db) : units_per_db_(units_per_db) {}

    /// Takes the device's list and starts on the entry nearest to `wanted_db`, whose dB value it gives.
    int open(std::vector<int> entries, int wanted_db);
    void close();

    /// One dB away from the current gain means the neighbouring entry, any other value the nearest one.
    /// Gives the new gain in dB, or nothing when there is no list or no change was asked for.
    std::optional<int> choose(int wanted_db);

    /// In the library's units.
    int current() const;

private:
    int in_db(int entry) const;
    std::size_t nearest_to_db(int wanted_db) const;

    mutable std::mutex mutex_;
    const int units_per_db_;
    std::vector<int> entries_;
    std::size_t index_ = 0;
};

inline GainList rtl2832_gains{10};
inline GainList mirics_gains{1};

} // namespace nivora
