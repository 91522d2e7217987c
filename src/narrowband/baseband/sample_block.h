#pragma once

#include "core/base/ring.h"

namespace nivora {

/// The samples that one step of the second mixer adds to the baseband rings.
struct SampleBlock {
    int first = 0;
    int count = 0;
    int mask = 0;

    /// The ring index of sample `n`, which may lie before or behind the block.
    int at(int n) const { return (first + n) & mask; }
    int end() const { return at(count); }

    /// Calls use(index, n, length) for each run of consecutive ring indices that the block covers, from its
    /// sample n on, so that loops over a run need no mask. A block shorter than the ring has one or two.
    template <class Use>
    void for_each_run(Use use) const {
        for_each_ring_run(at(0), count, mask + 1, use);
    }
};

} // namespace nivora
