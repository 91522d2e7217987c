#pragma once

#include <functional>
#include <vector>

namespace nivora {

/// The colour that a pixel has when no dot lies on it, or COVERED.
using Background = std::function<int(int x, int y)>;

/// A pixel that belongs to something else, such as a button: it is neither drawn nor erased.
inline constexpr int COVERED = -1;

/// A curve of one dot in each screen column, or of a run of rows down a column that joins its dot to the next
/// column's. Only what has changed is redrawn, and a dot that moves leaves the background behind.
class DotTrace {
public:
    static constexpr int NO_DOT = -1;

    explicit DotTrace(Background background) : background_(std::move(background)) {}

    /// Forgets the dots, after the window was cleared. Call it before the first plot.
    void reset();

    void plot(int x, int y, int colour) { plot_run(x, y, y, colour); }
    /// The rows from `top` down to `bottom`.
    void plot_run(int x, int top, int bottom, int colour);
    void erase(int x);

    /// Draws the column's dot again, after something was painted over it.
    void redraw(int x) const;

    /// The row of the dot in column `x`, the top of its run, or NO_DOT.
    int row(int x) const;

private:
    struct Dot {
        int y = NO_DOT;
        int bottom = NO_DOT;
        int colour = 0;
    };

    bool on_screen(int x) const { return x >= 0 && x < static_cast<int>(dots_.size()); }

    Background background_;
    std::vector<Dot> dots_;
};

/// The curves of two RF channels: green and magenta, and white where they meet.
class DotTracePair {
public:
    explicit DotTracePair(Background background);

    void reset();
    void plot(int x, int first_y, int second_y);
    void redraw(int x) const;

private:
    DotTrace first_;
    DotTrace second_;
};

} // namespace nivora
