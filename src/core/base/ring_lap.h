#pragma once

#include <atomic>

// A ring of transforms whose writer does not wait for one of its readers. Masked block positions cannot
// tell a reader that is a whole ring behind from one that is level with the writer, so the writer also
// counts the transforms it begins, and the reader the number of the one it takes next. A reader that finds
// after its copy that the writer had come round to that block throws the copy away.
namespace nivora {

/// The transforms that a ring's writer has begun since the ring was set up. It runs on past the ring's
/// size: block (count & mask) is the one that the writer fills next.
class BegunCount {
public:
    /// Before the writer puts anything into the next `transforms` blocks. What it stores after this cannot be
    /// seen ahead of the count, since the count is read as well as written.
    void begin(unsigned transforms) { count_.fetch_add(transforms, std::memory_order_acq_rel); }
    unsigned load() const { return count_.load(std::memory_order_acquire); }
    /// For a reader that has just copied a block: unlike a load, this cannot be done before the copy.
    unsigned after_copy() const { return count_.fetch_add(0, std::memory_order_acq_rel); }
    void reset() { count_.store(0, std::memory_order_release); }

private:
    mutable std::atomic<unsigned> count_{0};
};

/// The reader's side: the number of the transform at its block. Only the reading thread uses it.
class LapWatch {
public:
    /// The reader has been put at `block`, to take the transform that the writer finishes there next; it
    /// may not have been begun yet. The block must lie less than a ring behind the writer.
    void place(int block, const BegunCount& writer, int mask) {
        const unsigned next = writer.load();
        number_ = next - ((next - unsigned(block)) & unsigned(mask));
        block_ = block;
    }

    /// Before a copy of `block`, which holds a finished transform: takes up a block that was moved
    /// without place().
    void follow(int block, const BegunCount& writer, int mask) {
        if (block == block_)
            return;
        const unsigned last = writer.load() - 1;
        number_ = last - ((last - unsigned(block)) & unsigned(mask));
        block_ = block;
    }

    /// After the copy: whether the writer had begun to fill the block again before the copy was done.
    bool overtaken(const BegunCount& writer, int mask) const {
        return writer.after_copy() - number_ > unsigned(mask) + 1;
    }

    /// After the transform was used.
    void advance(int mask) {
        ++number_;
        block_ = (block_ + 1) & mask;
    }

    /// After a copy was thrown away: the next look at the block takes it up afresh.
    void forget() { block_ = -1; }

private:
    unsigned number_ = 0;
    int block_ = -1;
};

} // namespace nivora
