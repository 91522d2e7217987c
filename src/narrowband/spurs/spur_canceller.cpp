/*
 * Keeps the list of followed spurs and decides which carriers enter and leave it. For each new
 * transform `remove_spurs` tracks the spurs that are held and tries to find lost ones again. New
 * spurs come from peaks of the search, and go through `capture_spur`, which lets only the stronger
 * of two close ones stay.
 */
#include "narrowband/spurs/spur_canceller.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int HALF_WINDOW = SPUR_BINS / 2;

/// Two windows so close together hold the same carrier.
auto shares_window_at(int first_bin) {
    // With seven-bin windows, those starting at 100 and 103 count as the same carrier, those at
    // 100 and 104 do not.
    return [first_bin](const Spur& spur) { return std::abs(spur.first_bin() - first_bin) <= HALF_WINDOW; };
}

} // namespace

SpurCanceller::SpurCanceller(SpectrumRing ring, const Setup& setup)
    : setup_(setup), context_(ring, setup.spur_avgnum, setup.hop_ratio, setup.window_power),
      search_(ring, context_.shapes, setup.spur_avgnum) {}

void SpurCanceller::remove_spurs(int block, int reach, const PastCleaned& past_cleaned) {
    for (auto spur = spurs_.begin(); spur != spurs_.end();) {
        bool given_up = false;
        if (!spur->lost()) {
            spur->track(block);
        } else if (spur->record_while_lost(block)) {
            const auto cleaned = spur->reacquire(block, reach);
            if (cleaned && past_cleaned)
                past_cleaned(spur->first_bin(), *cleaned);
            given_up = !cleaned && setup_.drops_lost_spurs;
        }
        // `erase` already returns the next spur, so the iterator must not be advanced again.
        spur = given_up ? spurs_.erase(spur) : spur + 1;
    }
}

void SpurCanceller::capture_spur(int peak, int newest) {
    auto spur = Spur::capture(context_, peak - HALF_WINDOW, newest);
    if (!spur)
        return;
    // By now the capture has subtracted the carrier from the past transforms; this only settles
    // which spur is followed from here on. At equal amplitude the new one wins.
    const auto same_carrier = shares_window_at(spur->first_bin());
    if (std::ranges::any_of(spurs_, [&](const Spur& old) {
            return same_carrier(old) && old.amplitude() > spur->amplitude();
        }))
        return;
    // Must come before the insertion, or the new spur would match itself and be erased.
    std::erase_if(spurs_, same_carrier);
    spurs_.push_back(std::move(*spur));
    std::ranges::sort(spurs_, {}, &Spur::frequency);
}

bool SpurCanceller::capture_next_spur(int newest) {
    const auto peak = full() ? std::nullopt : search_.next_peak();
    // A peak on a known spur shows that the average is from before its capture, and so out of date.
    if (!peak || std::ranges::any_of(spurs_, shares_window_at(*peak - HALF_WINDOW))) {
        search_.end_scan();
        return false;
    }
    capture_spur(*peak, newest);
    // True even if the peak gave no spur, so that the caller goes on to the next one.
    return true;
}

void SpurCanceller::capture_spur_near(int bin, int reach, int newest) {
    if (const auto peak = search_.peak_near(bin, reach); peak && !full())
        capture_spur(*peak, newest);
}

} // namespace nivora
