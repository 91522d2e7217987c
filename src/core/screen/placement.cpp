/*
 * Works out where graph windows may stand, by changing the edges of their rectangles. Windows that
 * may change size go through place_window, which cuts and pushes them; those of fixed size go
 * through move_window_off, which only shifts them. Both keep off the windows in screen_windows()
 * and off the load line. A window is told from the others by the address of its rectangle, so a
 * shown window must be passed as its own rectangle and not as a copy, or it would be pushed off
 * itself.
 */
#include "core/screen/placement.h"

#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace nivora {

namespace {

/// Shifts low..high, keeping its length, so that it ends at `last` at most and then begins at 0 at least.
void shift_onto_screen(int& low, int& high, int last) {
    // With last = 799, 700..900 shifts by -101 to 599..799, and -30..100 shifts by 30 to 0..130.
    // The outer max lets the low end win when both ends stick out.
    const int shift = std::max(std::min(0, last - high), -low);
    low += shift;
    high = std::min(high + shift, last); // only a window larger than the screen is cut
}

/// Cuts low..high at the screen's ends, and then lengthens it inwards to `least`.
void cut_to_screen(int& low, int& high, int least, int last) {
    // With least = 100, -20..50 becomes 0..100. The high end is tested second, since this
    // lengthening may have carried it past `last`.
    if (low < 0) {
        low = 0;
        high = std::max(high, least);
    }
    if (high > last) {
        high = last;
        low = std::max(std::min(low, high - least), 0);
    }
}

// Keeps the middle in place: 100..200 widened to 300 becomes 0..300.
void centre_width(WindowRect& window, int width) {
    window.xleft = (window.xright + window.xleft - width) / 2;
    window.xright = window.xleft + width;
}

void centre_height(WindowRect& window, int height) {
    window.ybottom = (window.ybottom + window.ytop + height) / 2;
    window.ytop = window.ybottom - height;
}

/// Where there is no room for all, a later push wins over an earlier one.
constexpr WindowType push_order[] = {WINTYPE_FG, WINTYPE_WG, WINTYPE_HG, WINTYPE_BG, WINTYPE_AG, WINTYPE_CG,
                                     WINTYPE_PG, WINTYPE_EG, WINTYPE_MG, WINTYPE_TG, WINTYPE_RG, WINTYPE_XG};

} // namespace

void fix_window_size(WindowRect& window, WindowSize size) {
    centre_width(window, size.width);
    centre_height(window, size.height);
    shift_onto_screen(window.xleft, window.xright, screen_last_xpixel);
    shift_onto_screen(window.ytop, window.ybottom, screen_height - 1);
}

void shift_window_onto_screen(WindowRect& window) {
    shift_onto_screen(window.xleft, window.xright, screen_last_xpixel);
    shift_onto_screen(window.ytop, window.ybottom, screen_height - 1);
}

void check_window_size(WindowRect& window, WindowSize min_size) {
    // Growing about the middle comes first, as it may carry an edge off the screen, which the cuts
    // below then put right.
    if (window.height() < min_size.height)
        centre_height(window, min_size.height);
    if (window.width() < min_size.width) {
        window.xright = (window.xright + window.xleft + min_size.width) / 2;
        window.xleft = window.xright - min_size.width;
    }
    cut_to_screen(window.xleft, window.xright, min_size.width, screen_last_xpixel);
    cut_to_screen(window.ytop, window.ybottom, min_size.height, screen_height - 1);
}

void push_window_off(WindowRect& window, const WindowRect& other, WindowSize min_size) {
    if (&window == &other)
        return;
    // How far each edge would have to move to clear the other window.
    const std::int64_t left_by = other.xright - window.xleft + 1;
    const std::int64_t right_by = window.xright - other.xleft - 1;
    const std::int64_t top_by = other.ybottom - window.ytop + 1;
    const std::int64_t bottom_by = window.ybottom - other.ytop - 1;
    // Where the windows lie apart with a gap on an axis, one of its two distances is negative and
    // the other positive, so the product is below zero and nothing is pushed.
    if (left_by * right_by >= 0 && top_by * bottom_by >= 0) {
        // The area given up is the distance times the length of the edge. Clearing 50 sideways at
        // a height of 300 costs 15000, clearing 100 upright at a width of 400 costs 40000, so a
        // side edge moves. The 64-bit distances keep these products from overflowing int.
        const std::int64_t sideways_loss = std::min(left_by, right_by) * window.height();
        const std::int64_t upright_loss = std::min(top_by, bottom_by) * window.width();
        // An edge that would leave the window below its least size takes the opposite edge along: a window
        // that were only cut and then centred again would still lie half over the other one.
        if (upright_loss > sideways_loss && left_by < right_by) {
            window.xleft = other.xright + 1;
            window.xright = std::max(window.xright, window.xleft + min_size.width);
        } else if (upright_loss > sideways_loss) {
            window.xright = other.xleft - 1;
            window.xleft = std::min(window.xleft, window.xright - min_size.width);
        } else if (top_by < bottom_by) {
            window.ytop = other.ybottom + 1;
            window.ybottom = std::max(window.ybottom, window.ytop + min_size.height);
        } else {
            window.ybottom = other.ytop - 1;
            window.ytop = std::min(window.ytop, window.ybottom - min_size.height);
        }
    }
    // The push may have carried the window over the screen's edge. Bringing it back comes last, so
    // staying on the screen wins over staying clear of the other window.
    check_window_size(window, min_size);
}

void place_window(WindowRect& window, WindowSize min_size) {
    check_window_size(window, min_size);
    // The outer loop runs over the types, so the outcome follows push_order and not the order of
    // screen_windows(). The load line is pushed off last and so wins over the windows.
    const auto shown = screen_windows();
    for (const WindowType type : push_order)
        for (const GraphWindow* other : shown)
            if (other->type() == type)
                push_window_off(window, other->rect(), min_size);
    push_window_off(window, load_line_box(), min_size);
}

WindowRect load_line_box() {
    constexpr int LOAD_LINE_COLUMNS = 13; // "99.99% (100%)"
    // The order is top, bottom, left, right. In cells of 8 by 14 with last row 40 this is 560..573
    // down and 0..103 across. It follows the font, so it is worked out at each call.
    return {screen_last_row * text_height, (screen_last_row + 1) * text_height - 1, 0,
            LOAD_LINE_COLUMNS * text_width - 1};
}

bool windows_overlap(const WindowRect& one, const WindowRect& other) {
    // The edges belong to the windows: two that share a single row or column of pixels overlap.
    return one.xleft <= other.xright && other.xleft <= one.xright && one.ytop <= other.ybottom &&
           other.ytop <= one.ybottom;
}

bool overlaps_a_window(const WindowRect& place, const WindowRect* except) {
    return windows_overlap(place, load_line_box()) ||
           std::ranges::any_of(screen_windows(), [&](const GraphWindow* window) {
               return &window->rect() != except && windows_overlap(place, window->rect());
           });
}

void move_window_off(WindowRect& window) {
    if (!overlaps_a_window(window, &window))
        return;
    // Every offset that lays the window against the side of another, and none.
    std::vector<int> xshifts{0};
    std::vector<int> yshifts{0};
    std::vector<WindowRect> others{load_line_box()};
    for (const GraphWindow* other : screen_windows())
        if (&other->rect() != &window)
            others.push_back(other->rect());
    for (const WindowRect& rect : others) {
        // A rectangle that begins at 300 and a window that ends at 350 give the shift -51, which
        // ends the window at 299. Each x shift is later tried with each y shift, so a place may
        // touch one window sideways and another from above.
        xshifts.insert(xshifts.end(), {rect.xleft - 1 - window.xright, rect.xright + 1 - window.xleft});
        yshifts.insert(yshifts.end(), {rect.ytop - 1 - window.ybottom, rect.ybottom + 1 - window.ytop});
    }
    std::optional<WindowRect> nearest;
    std::int64_t nearest_distance = 0;
    for (const int xshift : xshifts) {
        for (const int yshift : yshifts) {
            WindowRect place{window.ytop + yshift, window.ybottom + yshift, window.xleft + xshift,
                             window.xright + xshift};
            // A place beyond the screen's edge is slid back to it rather than dropped, and is
            // tested for overlap only after that.
            shift_onto_screen(place.xleft, place.xright, screen_last_xpixel);
            shift_onto_screen(place.ytop, place.ybottom, screen_height - 1);
            // The size differs only if the shift had to cut, that is for a window larger than the
            // screen.
            if (place.width() != window.width() || place.height() != window.height() ||
                overlaps_a_window(place, &window))
                continue;
            const std::int64_t dx = place.xleft - window.xleft;
            const std::int64_t dy = place.ytop - window.ytop;
            // Squared distances order the places as the true ones would. On a tie the place found
            // first stays.
            if (!nearest || dx * dx + dy * dy < nearest_distance) {
                nearest = place;
                nearest_distance = dx * dx + dy * dy;
            }
        }
    }
    if (nearest) {
        window.ytop = nearest->ytop;
        window.ybottom = nearest->ybottom;
        window.xleft = nearest->xleft;
        window.xright = nearest->xright;
    }
}

} // namespace nivora
