#pragma once

#include "narrowband/spurs/spur.h"
#include "narrowband/spurs/spur_search.h"

#include <functional>

namespace nivora {

/// The spurs of one ring of transforms. All calls belong on the thread that makes the transforms.
class SpurCanceller {
public:
    struct Setup {
        int spur_avgnum; ///< transforms in a fit
        double hop_ratio;
        int window_power;
        int max_spurs;
        bool drops_lost_spurs; ///< otherwise they are waited for
    };

    /// Told when the seven bins from `first_bin` have changed in that many of the newest transforms.
    using PastCleaned = std::function<void(int first_bin, int transforms)>;

    SpurCanceller(SpectrumRing ring, const Setup& setup);
    SpurCanceller(const SpurCanceller&) = delete;
    SpurCanceller& operator=(const SpurCanceller&) = delete;

    SpurSearch& search() { return search_; }
    /// In rising frequency, as of the last capture.
    const std::vector<Spur>& spurs() const { return spurs_; }
    void clear() { spurs_.clear(); }

    /// Cleans a new transform. A spur that is found again is also taken out of up to `reach` transforms.
    void remove_spurs(int block, int reach = 1, const PastCleaned& past_cleaned = {});

    // Both work on the transforms up to `newest`.

    /// Tries the next peak of the search; false when there is none left to try.
    bool capture_next_spur(int newest);
    void capture_spur_near(int bin, int reach, int newest);

private:
    bool full() const { return std::ssize(spurs_) >= setup_.max_spurs; }
    void capture_spur(int peak, int newest);

    Setup setup_;
    SpurContext context_;
    SpurSearch search_;
    std::vector<Spur> spurs_;
};

} // namespace nivora
