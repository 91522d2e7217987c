/*
 * Keeps the run of dots drawn in each column, so that a plot touches the screen only where
 * something changed. reset must come first: it sizes the table, and until then each column counts
 * as off the screen and nothing is drawn.
 */
#include "displays/common/dot_trace.h"

#include "core/screen/frame_buffer.h"

namespace nivora {

void DotTrace::reset() {
    dots_.assign(screen_width, {});
}

void DotTrace::plot_run(int x, int top, int bottom, int colour) {
    if (!on_screen(x) || (dots_[x].y == top && dots_[x].bottom == bottom && dots_[x].colour == colour))
        return;
    erase(x);
    dots_[x] = {top, bottom, colour};
    redraw(x);
}

void DotTrace::erase(int x) {
    // row() gives NO_DOT for a column off the screen too, so this also guards the index below.
    if (row(x) == NO_DOT)
        return;
    for (int y = dots_[x].y; y <= dots_[x].bottom; ++y)
        if (const int colour = background_(x, y); colour != COVERED)
            nvr_set_pixel(x, y, colour);
    dots_[x] = {};
}

void DotTrace::redraw(int x) const {
    if (row(x) == NO_DOT)
        return;
    for (int y = dots_[x].y; y <= dots_[x].bottom; ++y)
        if (background_(x, y) != COVERED)
            nvr_set_pixel(x, y, dots_[x].colour);
}

int DotTrace::row(int x) const {
    return on_screen(x) ? dots_[x].y : NO_DOT;
}

// first_ is declared before second_, so the copy is made before the move.
DotTracePair::DotTracePair(Background background) : first_(background), second_(std::move(background)) {}

void DotTracePair::reset() {
    first_.reset();
    second_.reset();
}

void DotTracePair::plot(int x, int first_y, int second_y) {
    // Equal rows mean equal colours as well, since the colours follow from whether the rows meet.
    if (first_.row(x) == first_y && second_.row(x) == second_y)
        return;
    // Either dot may move to where the other one was, so both go before either is drawn.
    first_.erase(x);
    second_.erase(x);
    const bool meet = first_y == second_y;
    first_.plot(x, first_y, meet ? WHITE : LIGHT_GREEN);
    second_.plot(x, second_y, meet ? WHITE : LIGHT_MAGENTA);
}

void DotTracePair::redraw(int x) const {
    first_.redraw(x);
    second_.redraw(x);
}

} // namespace nivora
