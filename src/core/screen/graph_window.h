#pragma once

#include "core/params/window_rect.h"
#include "core/screen/button.h"
#include "core/screen/help.h"
#include "core/screen/mouse.h"
#include "core/screen/num_entry.h"
#include "core/screen/window_places.h"

#include <functional>
#include <optional>
#include <vector>

namespace nivora {

enum WindowType {
    WINTYPE_WG = 1,
    WINTYPE_HG,
    WINTYPE_TG,
    WINTYPE_FG,
    WINTYPE_RG,
    WINTYPE_AG = 11,
    WINTYPE_BG,
    WINTYPE_PG,
    WINTYPE_CG,
    WINTYPE_EG,
    WINTYPE_MG,
    WINTYPE_ELEKTOR,
    WINTYPE_FCDPP,
    WINTYPE_XG,
};

struct WindowSize {
    int width;
    int height;
};

enum class Edge { TOP, BOTTOM, LEFT, RIGHT, BORDER };

/// How one window's frame differs from the others'.
struct FrameStyle {
    WindowType type;
    bool fixed_size = false; ///< exactly `min_size`; dragging an edge moves the whole window
    int edge_help = NO_HELP; ///< also that of the border line
    int edge_depth = 2;      ///< pixels inside an edge that still grab it
    int* yborder = nullptr;  ///< row of a line across the window; can be dragged unless `fixed_size`
};

/// A row of a window's button table. It acts when the mouse button is released.
struct Control {
    Button area;
    int help = NO_HELP;
    std::function<void()> action;       ///< left button; followed by `after_action`
    NumEntry entry;                     ///< or, left button: a field that opens inside `area`
    std::function<void()> right_action; ///< right button; nothing follows
};

/// The frame that all graph windows share: a place on the screen, edges to drag, a table of buttons that
/// drives the hit test, the entry fields and the help, and one way to be drawn anew.
///
/// A window is an object of static lifetime. It supplies `min_size`, `lay_out` and `save`, and overrides
/// whatever else it does differently. The mouse finds it from `open` on; nothing needs wiring.
class GraphWindow {
public:
    GraphWindow(WindowRect& rect, FrameStyle style) : rect_(rect), style_(style) {}
    virtual ~GraphWindow() = default;
    GraphWindow(const GraphWindow&) = delete;
    GraphWindow& operator=(const GraphWindow&) = delete;

    /// Joins `screen_windows`, after the record has been read, and is made for the first time. A window that
    /// lies where the program last put it takes its default place on this screen; one moved by hand keeps its
    /// place, moved back whole onto a smaller screen.
    void open();
    /// The place that the window's file holds, before the reader's checks change it; by default the record's
    /// place at `open`.
    void note_place_in_file(const WindowPlace& place) { place_in_file_ = place; }
    /// Erases the window and leaves `screen_windows`, until the next `open`.
    void close();
    /// With the screen thread paused: erases what was last drawn, `place`, draws the frame, `lay_out`,
    /// `save`. Then `request_redraws`. Does nothing unless the window is shown.
    void make();

    bool shown() const { return shown_; }
    WindowType type() const { return style_.type; }
    const WindowRect& rect() const { return rect_; }

    /// What a press at that point starts: an edge drag, a control, or else `press_inside`.
    MouseAction press(MousePress press);
    /// The help of the last control or edge at that point, or else `help_inside`.
    int help_at(int x, int y) const;
    /// The controls and `help_areas`, for the outlines of the help mode.
    std::vector<Button> outlined_areas() const;

protected:
    virtual WindowSize min_size() const = 0;
    /// Computes the geometry, draws the fixed parts and fills the emptied button table with `add_control`.
    virtual void lay_out() = 0;
    /// Writes the record's file.
    virtual void save() = 0;

    /// Keeps the window on the screen, off the others and at its size. Override it to set `yborder` after.
    virtual void place();
    virtual void request_redraws() {}
    /// Follows a control's action and an edge drag.
    virtual void after_action() { make(); }
    /// Moves one edge of a resizable window to the pointer's row or column; by default down to `min_size`.
    virtual void drag_edge(Edge edge, int position);
    /// A press that hit no edge and no control.
    virtual MouseAction press_inside(MousePress) { return {}; }
    virtual int help_inside(int /*x*/, int /*y*/) const { return NO_HELP; }
    virtual std::vector<Button> help_areas() const { return {}; }
    /// Where a window of a fresh folder would lie on this screen, beside the windows already open; nothing
    /// for a window that keeps the place its file holds.
    virtual std::optional<WindowPlace> default_place() const { return {}; }
    /// Moves the window to its default place; a window whose contents depend on its size adds to it.
    virtual void take_default_place(const WindowPlace& place);
    /// A control that changes the window's size: from now on it keeps that size.
    void mark_placed_by_hand();

    /// Where controls overlap, the first takes the press. Returns the control's area.
    Button add_control(Control control);
    /// Draws a one-letter button centred at (x, y) and adds it.
    Button add_letter_button(int x, int y, char letter, int help, std::function<void()> action);
    void draw_frame(Colour colour) const;

private:
    struct Grip {
        Edge edge;
        Button area;
    };

    std::vector<Grip> grips() const;
    MouseAction start_drag(Edge edge, MousePress press);
    MouseAction start_control(const Control& control, MouseButton button);
    void redraw_frame_after(const std::function<void()>& change);
    void erase();
    WindowPlace current_place() const;
    void follow_screen();

    WindowRect& rect_;
    FrameStyle style_;
    Shared<bool> shown_;
    WindowRect drawn_; ///< all that the window has covered since it was last made
    std::vector<Control> controls_;
    bool follows_screen_ = false; ///< it has a default place, and its place is remembered
    bool placed_by_hand_ = false;
    std::optional<WindowPlace> place_in_file_;

    friend void close_all_windows();
};

/// The windows on the screen, in the order they were opened.
std::vector<GraphWindow*> screen_windows();

/// The last opened window at that point, or null.
GraphWindow* window_at(int x, int y);

/// Forgets all windows without drawing; for the start and the end of a mode run.
void close_all_windows();

} // namespace nivora
