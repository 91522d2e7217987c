// What a press does to a graph window: it grabs an edge or works a control.

#include "core/screen/frame_buffer.h"
#include "core/screen/graph_window.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"

#include <algorithm>
#include <utility>

namespace nivora {

namespace {

bool is_upright(Edge edge) {
    return edge == Edge::LEFT || edge == Edge::RIGHT;
}

WindowRect enclosing(const WindowRect& a, const WindowRect& b) {
    return {std::min(a.ytop, b.ytop), std::max(a.ybottom, b.ybottom), std::min(a.xleft, b.xleft),
            std::max(a.xright, b.xright)};
}

WindowRect shifted(const WindowRect& rect, int dx, int dy) {
    return {rect.ytop + dy, rect.ybottom + dy, rect.xleft + dx, rect.xright + dx};
}

} // namespace

std::vector<GraphWindow::Grip> GraphWindow::grips() const {
    // `WindowRect` runs top, bottom, left, right, while `Button` takes left, right, top, bottom.
    // The order of the grips decides the corners: `press` takes the first match, so a corner drags
    // the top or bottom edge, not a side.
    const auto [top, bottom, left, right] = rect_;
    const int depth = style_.edge_depth;
    std::vector<Grip> grips{
        {Edge::TOP, {left, right, top, top + depth}},
        {Edge::BOTTOM, {left, right, bottom - depth, bottom}},
        {Edge::LEFT, {left, left + depth, top, bottom}},
        {Edge::RIGHT, {right - depth, right, top, bottom}},
    };
    if (style_.yborder && !style_.fixed_size)
        grips.push_back({Edge::BORDER, {left, right, *style_.yborder - 1, *style_.yborder + 1}});
    return grips;
}

MouseAction GraphWindow::press(MousePress press) {
    if (!shown_)
        return {};
    {
        // The pause ends with this block, so `press_inside` runs without it. A right press on an
        // edge does nothing, and it does not fall through to a control beneath.
        const ScreenPause pause; // another thread may be making the window
        for (const Grip& grip : grips())
            if (grip.area.contains(press.x, press.y))
                return press.button == MouseButton::LEFT ? start_drag(grip.edge, press) : MouseAction{};
        for (const Control& control : controls_)
            if (control.area.contains(press.x, press.y))
                return start_control(control, press.button);
    }
    return press_inside(press);
}

MouseAction GraphWindow::start_control(const Control& control, MouseButton button) {
    if (button == MouseButton::RIGHT)
        return {.at_release = control.right_action};
    // A copy, since making the window empties the table.
    return {.at_release = [this, control] {
        // A control with an entry field just opens it at release; neither `action` nor
        // `after_action` runs then.
        if (control.entry.kind != NUM_ENTRY_NONE) {
            open_num_entry(control.entry, control.area.x1 + text_width / 2 - 1, control.area.y1 + 2);
            return;
        }
        if (control.action)
            control.action();
        if (num_entry_kind == NUM_ENTRY_NONE) // making the window would wipe out a field just opened
            after_action();
    }};
}

MouseAction GraphWindow::start_drag(Edge edge, MousePress press) {
    // `grabbed` and `press` stay as they were at the start, and `seen` holds the last pointer
    // position, so a call without movement redraws nothing.
    auto follow = [this, edge, press, grabbed = rect_, seen = std::pair(press.x, press.y)]() mutable {
        const auto [pointer_x, pointer_y] = action_pointer();
        const std::pair pointer(pointer_x, pointer_y);
        if (std::exchange(seen, pointer) == pointer)
            return;
        const auto [x, y] = pointer;
        placed_by_hand_ = true;
        redraw_frame_after([&, x = x, y = y] {
            if (!style_.fixed_size)
                return drag_edge(edge, is_upright(edge) ? x : y);
            // Shifted from the rectangle first grabbed, not from the last one, so that corrections
            // by `place` do not add up. Pressed at x 100 with the left edge at 40, a pointer at
            // 130 asks for 70, and back at 110 for 50.
            rect_ = shifted(grabbed, x - press.x, y - press.y);
            place();
        });
    };
    return {follow, [this] { after_action(); }};
}

void GraphWindow::drag_edge(Edge edge, int position) {
    // An edge stops where the least size is reached: with the bottom at 300 and a least height of
    // 100, the top goes no lower than row 200. The opposite edge never moves.
    const auto [width, height] = min_size();
    switch (edge) {
    case Edge::TOP: rect_.ytop = std::min(position, rect_.ybottom - height); break;
    case Edge::BOTTOM: rect_.ybottom = std::max(position, rect_.ytop + height); break;
    case Edge::LEFT: rect_.xleft = std::min(position, rect_.xright - width); break;
    case Edge::RIGHT: rect_.xright = std::max(position, rect_.xleft + width); break;
    case Edge::BORDER:
        *style_.yborder = std::min(std::max(position, rect_.ytop + 1), rect_.ybottom - 1);
        break;
    }
}

void GraphWindow::redraw_frame_after(const std::function<void()>& change) {
    const ScreenPause pause;
    draw_frame(BLACK);
    change();
    // The image refuses a figure that leaves it, so the frame is cut to the screen before it is
    // drawn.
    rect_ = {std::max(rect_.ytop, 0), std::min(rect_.ybottom, screen_height - 1), std::max(rect_.xleft, 0),
             std::min(rect_.xright, screen_last_xpixel)};
    // The area only grows during a drag. With the left edge taken from 200 to 150 and back to 180,
    // it still starts at 150, so the erase in `make` also blanks what the moving frame crossed.
    drawn_ = enclosing(drawn_, rect_);
    draw_frame(WHITE);
}

} // namespace nivora
