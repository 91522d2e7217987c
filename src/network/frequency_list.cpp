/*
 * Keeps listening frequencies with the time of their last report, taking those within 9999
 * millihertz of each other as one. Old entries go only when current is called; until then they
 * occupy places.
 */
#include "network/frequency_list.h"

#include "streams/network_state.h"

#include <algorithm>
#include <cstdlib>

namespace nivora {

void FrequencyList::report(MilliHz frequency, double now) {
    if (frequency < 0)
        return;
    if (const auto entry = find(frequency); entry != entries_.end())
        *entry = {frequency, now};
    else if (entries_.size() < MAX_NET_FREQS)
        entries_.push_back({frequency, now});
}

void FrequencyList::remove(MilliHz frequency) {
    // Without the sign test, -1 would match and erase an entry at 5000.
    if (const auto entry = find(frequency); frequency >= 0 && entry != entries_.end())
        entries_.erase(entry);
}

std::vector<MilliHz> FrequencyList::current(double now) {
    std::erase_if(entries_, [now](const Entry& entry) { return now - entry.time > LIFETIME; });
    std::vector<MilliHz> frequencies;
    for (const Entry& entry : entries_)
        frequencies.push_back(entry.frequency);
    return frequencies;
}

std::vector<FrequencyList::Entry>::iterator FrequencyList::find(MilliHz frequency) {
    constexpr std::int64_t SAME_WITHIN = 9999;
    return std::ranges::find_if(entries_, [frequency](const Entry& entry) {
        // Widened to 64 bits because the difference of two 32-bit values can overflow, as with
        // 2147483647 and -1.
        return std::abs(std::int64_t{entry.frequency} - frequency) <= SAME_WITHIN;
    });
}

} // namespace nivora
