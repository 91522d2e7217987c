#pragma once

namespace nivora {

/// The edges of a graph window in pixels, inclusive. Every window record begins with them.
/// They change only while the screen thread is paused.
struct WindowRect {
    int ytop = 0;
    int ybottom = 0;
    int xleft = 0;
    int xright = 0;

    int width() const { return xright - xleft; }
    int height() const { return ybottom - ytop; }
    bool contains(int x, int y) const { return xleft <= x && x <= xright && ytop <= y && y <= ybottom; }
};

} // namespace nivora
