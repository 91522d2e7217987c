#pragma once

#include "core/params/window_rect.h"

#include <optional>
#include <string_view>

// Which windows lie where the program put them. A window that the operator has not moved keeps the place that
// its defaults give on the present screen and with the present font; one that he has moved keeps his place.
//
// The window files cannot say which is which, and they keep their format, which older versions read too: the
// screen they were made for cannot be told from them (a waterfall fitted to its bins is narrower than its
// screen, a window pushed aside by another lies anywhere). So beside them, <stem>_places holds for each
// window kind the place it was last saved at while no hand had moved it, one line "wg 0 268 0 1023 153" (top,
// bottom, left, right, border). A window file that holds another place was moved by hand, by this version or
// by an older one.
namespace nivora {

/// The edges of a window and the row of the line across it (0 for none).
struct WindowPlace {
    WindowRect rect;
    int yborder = 0;

    bool operator==(const WindowPlace& other) const {
        return rect.ytop == other.rect.ytop && rect.ybottom == other.rect.ybottom &&
               rect.xleft == other.rect.xleft && rect.xright == other.rect.xright && yborder == other.yborder;
    }
};

/// The place the window of that kind ("wg", "mg" ...) was last saved at by the program, in the files of this
/// mode or recording. A line that cannot be read counts as none: that window was moved by hand.
std::optional<WindowPlace> remembered_default_place(std::string_view kind);

/// After the window's file has been written: remembers the place, or forgets it when it was set by hand.
void remember_window_place(std::string_view kind, const WindowPlace& place, bool by_hand);

} // namespace nivora
