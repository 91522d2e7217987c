#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace nivora {

/// The level of a pixel that no line has been written to.
inline constexpr std::int16_t WATERFALL_NO_DATA = INT16_MIN;

/// The newest lines of a waterfall, one level a pixel. A processing thread adds lines and the screen thread
/// draws them. Lines are numbered from 0 in the order they were made. Every call needs the lock:
///
///     const auto held = store.lock();
///     fill(store.next_line());
///     store.advance();
class WaterfallStore {
public:
    /// Also keeps the mapping from bins to pixels still, since a window changes both under it.
    [[nodiscard]] std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }

    /// Discards every line.
    void resize(int line_pixels, int lines);

    /// Where the next line is to be written. It is empty until the window has been made.
    std::span<std::int16_t> next_line() { return line(lines_made_); }
    void advance() { ++lines_made_; }

    std::int64_t lines_made() const { return lines_made_; }
    /// The oldest line that has not been overwritten.
    std::int64_t oldest_line() const { return lines_made_ > lines_ ? lines_made_ - lines_ : 0; }
    std::span<std::int16_t> line(std::int64_t number);

private:
    mutable std::mutex mutex_;
    std::vector<std::int16_t> levels_;
    int line_pixels_ = 0;
    int lines_ = 1;
    std::int64_t lines_made_ = 0;
};

} // namespace nivora
