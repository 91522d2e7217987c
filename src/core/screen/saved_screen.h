#pragma once

#include "core/threads/slots.h"

#include <cstdint>
#include <span>
#include <vector>

namespace nivora {

/// While this is in scope the drawing thread stands still, the windows ignore the mouse, and the screen
/// is free for a dialogue.
/// Afterwards the picture is as it was.
class [[nodiscard]] SavedScreen {
public:
    explicit SavedScreen(ThreadSlot drawing_thread = THREAD_SCRE);
    ~SavedScreen();

    /// Row after row, from the top.
    std::span<const std::uint8_t> pixels() const { return pixels_; }

private:
    ThreadPause pause_;
    std::vector<std::uint8_t> pixels_;
    bool presses_were_ignored_;
    unsigned clear_count_; ///< the picture comes back, and what was drawn on it counts again
};

} // namespace nivora
