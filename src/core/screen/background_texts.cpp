/*
 * Keeps a list of boxes on the bare screen with their help numbers, guarded by one mutex. Each
 * entry carries the clear count of its time, and every function drops outdated entries before it
 * uses the list, so clearing the screen needs no call into this code.
 */
#include "core/screen/background_texts.h"

#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/placement.h"
#include "core/screen/text.h"

#include <algorithm>
#include <mutex>

namespace nivora {
namespace {

struct BackgroundText {
    WindowRect box;
    int help;
    unsigned screen; ///< the `screen_clear_count` it was written under
    bool under_windows = true;
};

std::mutex texts_mutex;
std::vector<BackgroundText> texts;

// The caller must hold texts_mutex.
void forget_cleared() {
    std::erase_if(texts, [](const BackgroundText& text) { return text.screen != screen_clear_count; });
}

} // namespace

void background_text(int column, int row, std::string_view text, Colour colour, int help) {
    if (column < 0 || row < 0 || column > screen_last_col || row > screen_last_row || text.empty())
        return;
    text_at_cell(column, row, text, colour);
    // The box ends at the screen's edge even if the text is longer: ten characters at column 76
    // with screen_last_col 79 give min(86, 80) - 1 = 79.
    const int last_column = std::min<int>(column + static_cast<int>(text.size()), screen_last_col + 1) - 1;
    const WindowRect box{row * text_height, (row + 1) * text_height - 1, column * text_width,
                         (last_column + 1) * text_width - 1};
    const std::lock_guard lock(texts_mutex);
    forget_cleared();
    texts.push_back({box, help, screen_clear_count});
}

void background_help_area(const WindowRect& box, int help) {
    const std::lock_guard lock(texts_mutex);
    forget_cleared();
    // Without this, a read-out that moves or is redrawn would leave its old box answering to the
    // mouse.
    std::erase_if(texts,
                  [&](const BackgroundText& text) { return !text.under_windows && text.help == help; });
    texts.push_back({box, help, screen_clear_count, false});
}

std::vector<WindowRect> take_background_texts(const WindowRect& rect) {
    const std::lock_guard lock(texts_mutex);
    forget_cleared();
    std::vector<WindowRect> taken;
    std::erase_if(texts, [&](const BackgroundText& text) {
        if (!text.under_windows || !windows_overlap(text.box, rect))
            return false;
        taken.push_back(text.box);
        return true;
    });
    return taken;
}

int background_help_at(int x, int y) {
    const std::lock_guard lock(texts_mutex);
    forget_cleared();
    // Where boxes overlap, the one remembered first wins.
    const auto found =
        std::ranges::find_if(texts, [&](const BackgroundText& text) { return text.box.contains(x, y); });
    return found != texts.end() ? found->help : NO_HELP;
}

} // namespace nivora
