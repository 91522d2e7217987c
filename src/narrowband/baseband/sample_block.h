#pragma once

namespace nivora {

/// The samples that one step of the second mixer adds to the baseband rings.
struct SampleBlock {
    int first = 0;
    int count = 0;
    int mask = 0;

    /// The ring index of sample `n`, which may lie before or behind the block.
    int at(int n) const { return (first + n) & mask; }
    int end() const { return at(count); }

    /// Calls use(index, n, length) for the one or two runs of consecutive ring indices that the block
    /// covers, n being the run's first sample in the block, so that loops over a run need no mask.
    template <class Use>
    void for_each_run(Use use) const {
        const int start = at(0);
        const int head = count < mask + 1 - start ? count : mask + 1 - start;
        if (head > 0)
            use(start, 0, head);
        if (head < count)
            use(0, head, count - head);
    }
};

} // namespace nivora
