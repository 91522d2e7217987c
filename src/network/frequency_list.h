#pragma once

#include "network/control_protocol.h"

#include <vector>

namespace nivora {

/// The frequencies that other stations listen to. Two within 10 Hz are the same one.
class FrequencyList {
public:
    /// A frequency that has not been reported for this many seconds is forgotten.
    static constexpr double LIFETIME = 5;

    /// Negative frequencies, and those for which the list has no room, are ignored.
    void report(MilliHz frequency, double now);
    void remove(MilliHz frequency);

    std::vector<MilliHz> current(double now);

private:
    struct Entry {
        MilliHz frequency;
        double time;
    };

    std::vector<Entry>::iterator find(MilliHz frequency);

    std::vector<Entry> entries_;
};

} // namespace nivora
