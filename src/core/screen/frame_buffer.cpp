/*
 * Holds the screen as a byte a pixel in two copies: `screen_bitmap`, which the drawing functions
 * change, and `shown`, which the window gets. Drawing marks the touched rows; nvr_refresh_screen
 * compares those with `shown`, copies the differences and announces them once, and
 * take_refreshed_rows then hands them over. An overlay is drawn into a temporary bitmap and stays
 * in `shown` while ordinary drawing goes on unseen beneath it. All of this state is guarded by the
 * recursive screen_lock.
 */
#include "core/screen/frame_buffer.h"

#include "core/screen/screen_bitmap.h"
#include "core/threads/kill.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace nivora {

namespace {

constexpr int ERR_STEEP_LINE_OUTSIDE = 10007;
constexpr int ERR_FLAT_LINE_OUTSIDE = 10008;

// The rows lie bottom-up, after one hidden row below the screen. Only the byte index is tested, so a
// figure may reach into that row, or past the right edge into the row above.
std::vector<std::uint8_t> screen_bitmap;
// A minimum above the maximum means that nothing has changed.
std::int64_t screen_dirty_min = INT_MAX;
std::int64_t screen_dirty_max = 0;
/// Of each row of screen_bitmap, by its place there: drawn on since the last refresh. Only those rows are
/// compared with what the window shows, since the changed span alone mostly runs from the spectrum at the
/// bottom to the bars at the top, over a waterfall that has not moved.
std::vector<std::uint8_t> bitmap_row_drawn;

// What the window shows, top-down, and the rows of it that the window thread has yet to take.
std::vector<std::uint8_t> shown;
/// Of each row that the window thread has yet to take, the columns that changed, first and last.
struct NewColumns {
    // The defaults are an empty range, so that min and max can widen it without a special case.
    int first = INT_MAX;
    int last = -1;
};
std::vector<NewColumns> new_columns;
// Set when the window thread has been told of new rows and cleared when it takes them, so at most
// one announcement is outstanding.
bool rows_announced = false;
bool overlay_is_up = false;
void (*announce_rows)() = nullptr;

// On a 640 by 480 screen, (0, 0) is at 307200, the start of the last row, and (5, 479) at 645. The
// hidden row is y = 480, at 0 to 639. The 64-bit arithmetic lets far-off coordinates be tested
// without overflow.
std::int64_t index_of(std::int64_t x, std::int64_t y) {
    return x + (screen_height - y) * screen_width;
}

/// The first and last places where `seen` and `drawn` differ, in a row that differs somewhere.
NewColumns differing_columns(const std::uint8_t* seen, const std::uint8_t* drawn, int width) {
    // Equal stretches are skipped a block at a time, then byte by byte. The byte loops have no
    // bound of their own and stop only because the rows differ somewhere. With differences at 100
    // and 200 in 640 columns, `first` goes to 96 and then 100, `end` to 224 and then 201, and the
    // result is {100, 200}.
    constexpr int BLOCK = 32;
    int first = 0;
    while (first + BLOCK <= width && std::memcmp(seen + first, drawn + first, BLOCK) == 0)
        first += BLOCK;
    while (seen[first] == drawn[first])
        ++first;
    int end = width;
    while (end - BLOCK > first && std::memcmp(seen + end - BLOCK, drawn + end - BLOCK, BLOCK) == 0)
        end -= BLOCK;
    while (seen[end - 1] == drawn[end - 1])
        --end;
    return {first, end - 1};
}

bool in_bitmap(std::int64_t index) {
    return index >= 0 && index < std::ssize(screen_bitmap);
}

void mark_changed(std::int64_t first, std::int64_t last) {
    screen_dirty_min = std::min(screen_dirty_min, first);
    screen_dirty_max = std::max(screen_dirty_max, last);
    const std::int64_t rows = std::ssize(bitmap_row_drawn);
    if (rows == 0 || screen_width <= 0) // no frame buffer yet
        return;
    // The span may cross a row's end, so each row it touches is flagged; the limits keep the flags
    // inside the array.
    for (std::int64_t row = std::max<std::int64_t>(first / screen_width, 0);
         row <= std::min(last / screen_width, rows - 1); ++row)
        bitmap_row_drawn[row] = 1;
}

bool box_is_drawable(const char* verb, int x, int y, int width, int height) {
    if (width <= 0 || height <= 0)
        return false;
    // Only the box's extremes are tested. With 480 rows, y = 470 and height 10 pass, while height
    // 11 is refused for any x on the screen. An empty box is turned away above without a message,
    // as it is no error.
    if (index_of(x, std::int64_t{y} + height) >= 0 && index_of(x, y) + width <= std::ssize(screen_bitmap))
        return true;
    std::fprintf(stderr, "\nTrying to %s box outside screen x=%d, y=%d, width=%d height=%d", verb, x, y,
                 width, height);
    return false;
}

// Widening before the multiplication keeps a large box from overflowing int.
bool holds_box(std::size_t pixels, int width, int height) {
    return pixels >= static_cast<std::size_t>(width) * height;
}

// Tests nothing: the caller must have made sure that the whole run lies in the bitmap. Since
// writing goes through here, no change is missed by the next refresh.
std::uint8_t* row_for_writing(int x, int y, int width) {
    const std::int64_t first = index_of(x, y);
    mark_changed(first, first + width - 1);
    return &screen_bitmap[first];
}

bool try_set_pixel(int x, int y, Colour colour) {
    if (!in_bitmap(index_of(x, y)))
        return false;
    *row_for_writing(x, y, 1) = static_cast<std::uint8_t>(colour);
    return true;
}

/// Steps pixel by pixel along the longer axis; false at the first pixel outside the image.
bool try_sloping_line(int x1, int y1, int x2, int y2, Colour colour, bool steep) {
    const std::int64_t along = steep ? std::int64_t{y2} - y1 : std::int64_t{x2} - x1;
    const double across = steep ? static_cast<double>(x2) - x1 : static_cast<double>(y2) - y1;
    const double start = (steep ? x1 : y1) + (across < 0 ? -0.5 : 0.5);
    const std::int64_t steps = std::abs(along);
    // `steps` is at least 1, because nvr_line sends no horizontal line here and the longer axis is
    // the one stepped along. From (0, 0) to (4, 2) the rows are 0, 1, 1, 2, 2. Pixels set before a
    // failure stay.
    for (std::int64_t step = 0; step <= steps; ++step) {
        const int stepped = static_cast<int>((steep ? y1 : x1) + (along < 0 ? -step : step));
        const int rounded = static_cast<int>(start + across * step / steps);
        if (!try_set_pixel(steep ? rounded : stepped, steep ? stepped : rounded, colour))
            return false;
    }
    return true;
}

} // namespace

void create_frame_buffer(int width, int height) {
    const std::lock_guard lock(screen_lock);
    // The width is rounded down to a multiple of four, 1023 becoming 1020; everything below must
    // use the rounded value.
    screen_width = width / 4 * 4;
    screen_height = height;
    screen_last_xpixel = screen_width - 1;
    screen_bitmap.assign(static_cast<std::size_t>(height + 1) * screen_width, BLACK);
    bitmap_row_drawn.assign(height + 1, 0);
    shown.assign(static_cast<std::size_t>(height) * screen_width, BLACK);
    new_columns.assign(height, {});
    screen_dirty_min = INT_MAX;
    screen_dirty_max = 0;
}

// Takes no lock and tests no bounds. The caller holds the screen, through hold_screen, for as long
// as it uses the pointer, which also stops being valid when the bitmap is replaced.
std::uint8_t* pixels_for_writing(int x, int y, int width) {
    return row_for_writing(x, y, width);
}

// The mutex is recursive, so the holder can still call the drawing functions, which lock it again.
std::unique_lock<std::recursive_mutex> hold_screen() {
    return std::unique_lock(screen_lock);
}

void nvr_set_pixel(int x, int y, Colour colour) {
    const std::lock_guard lock(screen_lock);
    if (!try_set_pixel(x, y, colour))
        std::fprintf(stderr, "\nTrying to set pixel outside screen x=%d, y=%d", x, y);
}

Colour nvr_get_pixel(int x, int y) {
    const std::lock_guard lock(screen_lock);
    return in_bitmap(index_of(x, y)) ? screen_bitmap[index_of(x, y)] : BLACK;
}

void nvr_hline(int x1, int y, int x2, Colour colour) {
    const std::lock_guard lock(screen_lock);
    if (!in_bitmap(index_of(x1, y)) || !in_bitmap(index_of(x2, y))) {
        std::fprintf(stderr, "\nTrying to write horizontal line outside screen x=%d to %d, y=%d", x1, x2, y);
        return;
    }
    // The ends may come in either order and both are drawn: 20 to 11 is ten pixels from 11.
    const int width = std::abs(x2 - x1) + 1;
    std::memset(row_for_writing(std::min(x1, x2), y, width), colour, width);
}

void nvr_line(int x1, int y1, int x2, int y2, Colour colour) {
    if (y1 == y2)
        return x1 == x2 ? nvr_set_pixel(x1, y1, colour) : nvr_hline(x1, y1, x2, colour);
    const bool steep = std::abs(std::int64_t{x2} - x1) < std::abs(std::int64_t{y2} - y1);
    std::unique_lock lock(screen_lock);
    if (try_sloping_line(x1, y1, x2, y2, colour, steep))
        return;
    // The lock is given up before the error is reported, so that the report does not run with the
    // screen held.
    lock.unlock();
    nvrerr(steep ? ERR_STEEP_LINE_OUTSIDE : ERR_FLAT_LINE_OUTSIDE);
}

void nvr_fill_box(int x, int y, int width, int height, Colour colour) {
    const std::lock_guard lock(screen_lock);
    if (box_is_drawable("fill", x, y, width, height))
        for (int row = 0; row < height; ++row)
            std::memset(row_for_writing(x, y + row, width), colour, width);
}

void nvr_get_box(int x, int y, int width, int height, std::span<std::uint8_t> pixels) {
    const std::lock_guard lock(screen_lock);
    if (box_is_drawable("get", x, y, width, height) && holds_box(pixels.size(), width, height))
        for (int row = 0; row < height; ++row)
            std::memcpy(&pixels[row * width], &screen_bitmap[index_of(x, y + row)], width);
}

void nvr_put_box(int x, int y, int width, int height, std::span<const std::uint8_t> pixels) {
    const std::lock_guard lock(screen_lock);
    if (box_is_drawable("put", x, y, width, height) && holds_box(pixels.size(), width, height))
        for (int row = 0; row < height; ++row)
            std::memcpy(row_for_writing(x, y + row, width), &pixels[row * width], width);
}

void nvr_scroll_box(int x, int y, int width, int height, int rows) {
    const std::lock_guard lock(screen_lock);
    if (!box_is_drawable("get", x, y, width, height) || !box_is_drawable("put", x, y + rows, width, height))
        return;
    // Rows are copied in the order that reads each one before it is overwritten. Moving rows 10 to
    // 12 down by one copies 12 to 13, 11 to 12, then 10 to 11. The rows left behind keep their old
    // pixels.
    for (int done = 0; done < height; ++done) {
        const int row = y + (rows > 0 ? height - 1 - done : done);
        std::memmove(row_for_writing(x, row + rows, width), &screen_bitmap[index_of(x, row)], width);
    }
}

// A negative y_new stands for y_base. Only the strip between the old and new ends is painted, both
// ends included, and an unchanged bar is not touched.
void update_bar(int x1, int x2, int y_base, int y_old, int y_new, Colour colour) {
    if (y_new < 0)
        y_new = y_base;
    if (y_old != y_new)
        nvr_fill_box(x1, std::min(y_old, y_new), x2 - x1 + 1, std::abs(y_new - y_old) + 1,
                     y_old < y_new ? colour : BLACK);
}

void nvr_mark_screen_changed() {
    const std::lock_guard lock(screen_lock);
    mark_changed(0, std::ssize(screen_bitmap) - 1);
}

void nvr_refresh_screen() {
    std::unique_lock lock(screen_lock);
    // While an overlay is up the marks are left in place and go on collecting.
    if (overlay_is_up || screen_dirty_min > screen_dirty_max || shown.empty())
        return;
    // The bitmap is bottom-up, so the highest index gives the topmost row: 307200 at width 640 is
    // bitmap row 480, or y = 0. The hidden row would give y = screen_height, which the loop's
    // limit leaves out.
    const int top = screen_height - static_cast<int>(std::exchange(screen_dirty_max, 0) / screen_width);
    const int bottom =
        screen_height - static_cast<int>(std::exchange(screen_dirty_min, INT_MAX) / screen_width);
    bool any_new = false;
    for (int y = std::max(top, 0); y <= std::min(bottom, screen_height - 1); ++y) {
        if (std::exchange(bitmap_row_drawn[screen_height - y], 0) == 0)
            continue;
        const std::uint8_t* drawn = &screen_bitmap[index_of(0, y)];
        std::uint8_t* seen = &shown[static_cast<std::size_t>(y) * screen_width];
        // Rows redrawn with the same pixels end here, which also gives differing_columns the
        // difference it relies on.
        if (std::memcmp(seen, drawn, screen_width) == 0)
            continue;
        const NewColumns changed = differing_columns(seen, drawn, screen_width);
        std::memcpy(seen + changed.first, drawn + changed.first, changed.last - changed.first + 1);
        NewColumns& waiting = new_columns[y];
        // Joined with what has not been taken yet: {100, 200} and {50, 60} become {50, 200}. The
        // columns between are sent needlessly but correctly, as `shown` is up to date.
        waiting = {std::min(waiting.first, changed.first), std::max(waiting.last, changed.last)};
        any_new = true;
    }
    // The callback runs with screen_lock held, so it must not wait for a thread that needs the
    // screen.
    if (any_new && announce_rows && !std::exchange(rows_announced, true))
        announce_rows();
}

void nvr_clear_screen() {
    const std::lock_guard lock(screen_lock);
    std::ranges::fill(screen_bitmap, BLACK);
    // The new count is what makes remembered background texts lapse.
    screen_clear_count = screen_clear_count + 1;
    nvr_mark_screen_changed();
    nvr_refresh_screen();
}

void show_overlay(const std::function<void()>& draw) {
    const std::lock_guard lock(screen_lock);
    // The temporary bitmap must have the same size, since the index arithmetic depends on it.
    // `draw` runs under the lock, so other threads cannot draw into the overlay.
    auto covered = std::exchange(screen_bitmap, std::vector<std::uint8_t>(screen_bitmap.size()));
    draw();
    remove_overlay(); // any earlier one; this shows what was just drawn
    // Set only after the refresh, which would otherwise return at once and never show the overlay.
    // From here on drawing goes to the restored bitmap.
    overlay_is_up = true;
    screen_bitmap = std::move(covered);
}

void remove_overlay() {
    const std::lock_guard lock(screen_lock);
    overlay_is_up = false;
    // `shown` still holds the overlay, so every row has to be compared, not just those drawn on
    // meanwhile.
    nvr_mark_screen_changed();
    nvr_refresh_screen();
}

void take_refreshed_rows(bool all, const std::function<void(int, int, std::span<const std::uint8_t>)>& take) {
    const std::lock_guard lock(screen_lock);
    for (int y = 0; y < screen_height; ++y) {
        // Reading a row's range also empties it. The span passed to `take` points into `shown`,
        // which later refreshes overwrite, so it must not be kept after the call.
        const NewColumns columns = all ? NewColumns{0, screen_width - 1} : std::exchange(new_columns[y], {});
        if (columns.first <= columns.last)
            take(y, columns.first,
                 std::span(shown).subspan(static_cast<std::size_t>(y) * screen_width + columns.first,
                                          columns.last - columns.first + 1));
    }
    // The full rows already contained whatever was waiting.
    if (all)
        std::ranges::fill(new_columns, NewColumns{});
    // The lock is held since before the first row was taken, so no change can fall between the
    // taking and this reset; the next one is announced again.
    rows_announced = false;
}

void on_rows_refreshed(void (*notify)()) {
    const std::lock_guard lock(screen_lock);
    announce_rows = notify;
}

} // namespace nivora
