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
};

} // namespace nivora
