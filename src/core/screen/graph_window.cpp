/*
 * Keeps the list of windows on the screen and carries each one through opening, drawing and
 * closing. `open` settles the place and calls `make`, which erases the old area, places the
 * window, clears the ground and lets the derived class lay out its contents. What was drawn is
 * kept in `drawn_`, so the next erase hits the old area even after `rect_` has changed. The list
 * has its own mutex and holds copies of the rectangles, so it must be brought up to date whenever
 * a window has moved.
 */
#include "core/screen/graph_window.h"

#include "core/screen/background_texts.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/placement.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace nivora {

namespace {

constexpr int ERR_TOO_MANY_WINDOWS = 89;
constexpr std::size_t MAX_WINDOWS = 49;

/// The mouse thread looks windows up at any time, so it has a copy of each rectangle as last made.
struct ListedWindow {
    GraphWindow* window;
    WindowRect rect;
};

// Guards `window_list`. It is not recursive, so code that holds it must not call a function here
// that locks it again.
std::mutex list_mutex;
std::vector<ListedWindow> window_list;

void list_window(GraphWindow* window) {
    const std::lock_guard lock(list_mutex);
    // A window already listed is updated in its old position, which keeps the order of opening,
    // and this works even when the list is full.
    const auto listed = std::ranges::find(window_list, window, &ListedWindow::window);
    if (listed != window_list.end())
        listed->rect = window->rect();
    else if (window_list.size() < MAX_WINDOWS)
        window_list.push_back({window, window->rect()});
    else
        nvrerr(ERR_TOO_MANY_WINDOWS);
}

/// Blanks what is left beside the windows of a background text that one of them covers in part.
void blank_outside_windows(const WindowRect& box) {
    // The caller holds `list_mutex`. Each row is swept from left to right: for a box from 10 to
    // 100 with windows at 30 to 50 and 40 to 60, it blanks 10 to 29, then 61 to 100.
    for (int y = std::max(box.ytop, 0); y <= std::min(box.ybottom, screen_height - 1); ++y) {
        std::vector<std::pair<int, int>> covered;
        for (const ListedWindow& listed : window_list)
            if (listed.rect.ytop <= y && y <= listed.rect.ybottom)
                covered.emplace_back(listed.rect.xleft, listed.rect.xright);
        std::ranges::sort(covered);
        int x = std::max(box.xleft, 0);
        const int last = std::min(box.xright, screen_last_xpixel);
        for (const auto& [left, right] : covered) {
            if (left > x)
                nvr_hline(x, y, std::min(left - 1, last), BLACK);
            // The maximum matters when a window ends inside an earlier, wider one: x must not step
            // back into covered ground.
            x = std::max(x, right + 1);
            if (x > last)
                break;
        }
        if (x <= last)
            nvr_hline(x, y, last, BLACK);
    }
}

/// A window repaints all of its own ground, and takes away the background texts that it lies on.
void cover_with(const WindowRect& rect) {
    nvr_fill_box(rect.xleft, rect.ytop, rect.width() + 1, rect.height() + 1, BLACK);
    const std::lock_guard lock(list_mutex);
    for (const WindowRect& box : take_background_texts(rect))
        blank_outside_windows(box);
}

void unlist_window(const GraphWindow* window) {
    const std::lock_guard lock(list_mutex);
    std::erase_if(window_list, [=](const ListedWindow& listed) { return listed.window == window; });
}

} // namespace

std::vector<GraphWindow*> screen_windows() {
    const std::lock_guard lock(list_mutex);
    std::vector<GraphWindow*> windows;
    for (const ListedWindow& listed : window_list)
        windows.push_back(listed.window);
    return windows;
}

GraphWindow* window_at(int x, int y) {
    const std::lock_guard lock(list_mutex);
    GraphWindow* found = nullptr;
    // No early exit: the list is in order of opening, so the last match is the window opened last.
    for (const ListedWindow& listed : window_list)
        if (listed.rect.contains(x, y))
            found = listed.window;
    return found;
}

void close_all_windows() {
    // `screen_windows` returns a copy, so unlisting inside the loop neither disturbs the walk nor
    // meets a mutex already held. Emptying `drawn_` keeps a later `open` from blanking an area
    // that no longer belongs to the window.
    for (GraphWindow* window : screen_windows()) {
        window->shown_ = false;
        window->drawn_ = {};
        unlist_window(window);
    }
}

namespace {

/// The kind's name in the window files.
const char* kind_text(WindowType type) {
    switch (type) {
    case WINTYPE_WG: return "wg";
    case WINTYPE_HG: return "hg";
    case WINTYPE_TG: return "tg";
    case WINTYPE_FG: return "fg";
    case WINTYPE_RG: return "rg";
    case WINTYPE_AG: return "ag";
    case WINTYPE_BG: return "bg";
    case WINTYPE_PG: return "pg";
    case WINTYPE_CG: return "cg";
    case WINTYPE_EG: return "eg";
    case WINTYPE_MG: return "mg";
    case WINTYPE_XG: return "xg";
    default: return "";
    }
}

} // namespace

void GraphWindow::open() {
    // Must come first, because `make` returns at once for a window that is not shown.
    shown_ = true;
    follow_screen();
    make();
}

WindowPlace GraphWindow::current_place() const {
    return {rect_, style_.yborder ? *style_.yborder : 0};
}

void GraphWindow::take_default_place(const WindowPlace& place) {
    rect_ = place.rect;
    if (style_.yborder)
        *style_.yborder = place.yborder;
}

void GraphWindow::mark_placed_by_hand() {
    placed_by_hand_ = true;
    if (follows_screen_)
        remember_window_place(kind_text(style_.type), current_place(), true);
}

void GraphWindow::follow_screen() {
    const std::optional<WindowPlace> fresh = default_place();
    follows_screen_ = fresh.has_value();
    placed_by_hand_ = false;
    if (!fresh)
        return;
    // The noted place is used up here, so a second `open` without a new note is judged by the
    // current place.
    const WindowPlace saved = std::exchange(place_in_file_, std::nullopt).value_or(current_place());
    const std::optional<WindowPlace> remembered = remembered_default_place(kind_text(style_.type));
    // Any one match means that nobody moved the window: the file holds today's default, or the
    // default remembered from before, or the record already stands at today's default. With no
    // remembered place the second test fails.
    if (saved == *fresh || saved == remembered || current_place() == *fresh) {
        take_default_place(*fresh);
        return;
    }
    // Made for a larger screen, it comes back whole rather than cut to its least size at the screen's edge.
    placed_by_hand_ = true;
    shift_window_onto_screen(rect_);
}

void GraphWindow::close() {
    const ScreenPause pause;
    erase();
    shown_ = false;
    unlist_window(this);
}

void GraphWindow::make() {
    if (!shown_)
        return;
    {
        const ScreenPause pause;
        // Before `place`, which may change `rect_`; the order below matters too. The window is
        // listed before `cover_with`, so that its new ground already counts as covered when the
        // background texts are blanked.
        erase();
        place();
        drawn_ = rect_;
        list_window(this);
        cover_with(rect_);
        // `lay_out` adds the controls anew. Old ones left in front would take the presses, since
        // the first match wins.
        controls_.clear();
        draw_frame(GREY);
        const TextColour plain(GREY);
        lay_out();
        draw_frame(GREY); // again: the layout may have moved an edge or painted over one
        drawn_ = rect_;
        // The mouse looks up the listed copy, which would otherwise miss an edge that the layout
        // moved.
        list_window(this);
        save();
        if (follows_screen_)
            remember_window_place(kind_text(style_.type), current_place(), placed_by_hand_);
    }
    request_redraws();
}

void GraphWindow::place() {
    place_window(rect_, min_size());
    if (style_.fixed_size) {
        // Pushing has cut into it, and its size comes back around the same middle: over the other again.
        fix_window_size(rect_, min_size());
        move_window_off(rect_);
    }
}

void GraphWindow::erase() {
    if (drawn_.width() > 0)
        nvr_fill_box(drawn_.xleft, drawn_.ytop, drawn_.width() + 1, drawn_.height() + 1, BLACK);
    drawn_ = {};
}

void GraphWindow::draw_frame(Colour colour) const {
    draw_outline({rect_.xleft, rect_.xright, rect_.ytop, rect_.ybottom}, colour);
    // The line is drawn strictly inside the frame: between rows 100 and 200 it may lie on 101 to
    // 199. A border of 0 therefore draws nothing.
    if (style_.yborder && *style_.yborder > rect_.ytop && *style_.yborder < rect_.ybottom)
        nvr_hline(rect_.xleft, *style_.yborder, rect_.xright, colour);
}

Button GraphWindow::add_control(Control control) {
    controls_.push_back(std::move(control));
    return controls_.back().area;
}

Button GraphWindow::add_letter_button(int x, int y, char letter, int help, std::function<void()> action) {
    return add_control({.area = make_button(x, y, letter), .help = help, .action = std::move(action)});
}

int GraphWindow::help_at(int x, int y) const {
    // Later matches replace earlier ones, so a control's help beats that of an edge, and an edge's
    // beats the inside. `press` asks the edges first.
    int help = help_inside(x, y);
    for (const Grip& grip : grips())
        if (grip.area.contains(x, y))
            help = style_.edge_help;
    for (const Control& control : controls_)
        if (control.area.contains(x, y))
            help = control.help;
    return help;
}

std::vector<Button> GraphWindow::outlined_areas() const {
    std::vector<Button> areas = help_areas();
    for (const Control& control : controls_)
        areas.push_back(control.area);
    return areas;
}

} // namespace nivora
