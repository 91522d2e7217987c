#pragma once

#include "core/screen/graph_window.h"

#include <string>

namespace nivora {

/// The frame of the small windows in which a receiver's own settings are made: a title line above two columns
/// of three lines. Places within it are given in text cells from its top left corner.
class ControlWindow : public GraphWindow {
public:
    ControlWindow(WindowRect& rect, WindowType type)
        : GraphWindow(rect, {.type = type, .fixed_size = true}), rect_(rect) {}

    /// Where the window lies until the operator has moved it.
    void set_default_place();

    /// Takes its size from the top left corner, and appears unless the mode is one of the test modes or
    /// RADAR.
    void open_for_run();

protected:
    WindowSize min_size() const override;

    int x_at(double columns) const;
    int y_at(double rows) const;
    void text_at(double columns, double rows, std::string_view text, Colour colour) const;
    void draw_dividers() const;

    /// An arrow in line 1, 2 or 3. Like a switch, it is dead while the input comes from the network.
    void add_arrow(double columns, int line, char glyph, std::function<void()> action);
    void add_switch(double from_column, double to_column, int line, std::function<void()> action);

    /// A field for a whole number. `take` runs with the screen thread paused; then the window is made anew.
    void add_entry(double column, int width, int line, std::function<void(int)> take);

    /// "WCW" and so on.
    static const char* mode_name();

private:
    Button line_area(double from_column, double to_column, int line) const;

    WindowRect& rect_;
};

/// `label`, then the frequency in groups of three digits, with its unit ending in column 29.
std::string format_freq_29(const std::string& label, long hz);

} // namespace nivora
