#pragma once

#include "core/screen/waterfall_store.h"
#include "displays/common/waterfall_colours.h"

#include <deque>
#include <string>

namespace nivora {

/// Where a waterfall lies on the screen.
struct WaterfallArea {
    int xleft = 0;   ///< the window's left edge; time stamps begin just inside it
    int first_x = 0; ///< the column of a line's first pixel
    int xpixels = 0;
    int top = 0;  ///< the first row
    int rows = 0; ///< counting the border line below the picture
};

/// Draws the lines of a WaterfallStore, newest on top, with time stamps down the left edge. Scrolling for
/// every line would be slow and restless, so lines stack upward through a short block of rows at the top, and
/// when that is full the whole picture moves down by one block.
///
/// It belongs to the screen thread; a window calls `lay_out` with that thread paused.
class WaterfallPicture {
public:
    /// `draw_overlay` redraws what lies on top of the picture, such as buttons, after each repaint.
    WaterfallPicture(WaterfallStore& store, void (*draw_overlay)())
        : store_(store), draw_overlay_(draw_overlay) {}

    /// Sizes the store for `area` and starts an empty picture. The caller holds the store's lock.
    /// A line with more than `saturate_percent` of its pixels off the scale is blanked; 0 blanks none.
    void lay_out(const WaterfallArea& area, int saturate_percent);

    /// Holds from the next line or repaint on.
    void set_colour_scale(ColourScale scale) { scale_ = scale; }

    /// Begins again at the foot of the top block with the oldest line in the store.
    void restart();

    /// Draws every line made since the last call and tells whether there was one.
    bool draw_new_lines();

    void repaint();

    /// The levels of all lines on the screen.
    std::vector<std::int16_t> shown_levels();
    /// The levels of the newest `lines` lines drawn, or of as many as there are, less those blanked for
    /// lying off the scale.
    std::vector<std::int16_t> newest_levels(int lines);

private:
    struct TimeStamp {
        int y;
        std::string text;
    };

    bool fetch_next_line();
    bool fetch_line(std::int64_t number);
    void paint_line(int y);
    void add_time_stamp();
    void draw_time_stamp(const TimeStamp& stamp) const;
    void move_down();

    WaterfallStore& store_;
    void (*draw_overlay_)();
    WaterfallArea area_;
    ColourScale scale_;
    int saturate_count_ = 0;
    int last_y_ = 0;    ///< the bottom row
    int restart_y_ = 0; ///< the foot of the top block
    int next_y_ = 0;
    std::int64_t next_line_ = 0;
    int lines_since_stamp_ = 0;
    std::deque<TimeStamp> stamps_;   ///< newest first
    std::vector<std::int16_t> line_; ///< a copy, so that the store is not locked while it is drawn
    std::vector<std::uint8_t> pixels_;
};

} // namespace nivora
