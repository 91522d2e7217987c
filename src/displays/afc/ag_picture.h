#pragma once

#include "core/params/window_rect.h"
#include "core/screen/button.h"
#include "narrowband/afc/afc_history.h"

#include <array>
#include <string>
#include <vector>

namespace nivora {

/// A setting shown as a column that rises from the foot of the graph.
struct AgBar {
    int x1 = 0;
    int x2 = 0;
    int top = 0; ///< row of its upper end
    Colour colour = BLACK;
};

struct LabelledButton {
    Button area;
    std::string label;
};

/// All that the screen thread knows of the AFC window. It changes only while that thread is paused.
struct AgLayout {
    WindowRect rect;
    int title_bottom = 0; ///< rows
    int bar_top = 0;
    int bar_bottom = 0;
    int graph_left = 0; ///< columns
    int graph_width = 0;
    float freq_range = 1; ///< Hz from bar_bottom to bar_top
    std::array<AgBar, 3> bars;
    std::vector<LabelledButton> buttons;
};

/// Draws the scales and, against them, the track (white), the peaks (green), the fit (red) and the
/// signal-to-noise ratio (yellow).
class AgPicture {
public:
    explicit AgPicture(const AgLayout& layout) : layout_(layout) {}

    /// After the window has been erased.
    void forget() { columns_.clear(); }

    void show_buttons() const;
    /// Leaves the scale's figures showing through.
    void show_bar(const AgBar& bar) const;
    /// Starts a new graph around the present frequency.
    void make_graph();
    void update_graph();

private:
    using Column = std::array<int, 4>; ///< the rows of its dots

    bool track_has_left_graph() const;
    void draw_title(double hz) const;
    int db_label_x() const;
    void draw_frequency_scale();
    void draw_db_scale();
    void draw_scale_line(int y, int last_x, Colour colour);
    int row_of_frequency(double hz) const;
    int row_of_snr(double log_ratio) const;
    Column dots_of(const AfcPoint& point, int& nudge) const;
    void draw_column(int index, const Column& dots);

    const AgLayout& layout_;
    double graph_low_ = 0; ///< Hz at bar_bottom
    double hz_per_pixel_ = 1;
    std::vector<Colour> row_background_;
    std::vector<Column> columns_;    ///< empty while there is no frequency scale
    AfcHistory::Position first_ = 0; ///< shown in column 0
};

} // namespace nivora
