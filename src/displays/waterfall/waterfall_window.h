#pragma once

#include "core/params/wg.h"
#include "core/screen/graph_window.h"
#include "displays/common/waterfall_picture.h"
#include "displays/waterfall/spectrum_plot.h"
#include "displays/waterfall/wg_record.h"
#include "displays/waterfall/zoom.h"

#include <string>
#include <string_view>

namespace nivora {

/// Reads par_<mode>_wg and makes the window. Sets `mode_result` if the first FFT is too small to be shown.
void init_wg();

/// Lays the window out afresh, which discards the picture.
void make_wg();

/// Writes a status line `rows` text rows above the window's lower edge. Any thread.
void write_wg_message(std::string_view text, int rows);

/// Writes a warning again and again down the middle of the window.
void wg_column_text(std::string_view text);

/// The main window: the waterfall above, the averaged spectrum below, on one frequency axis.
/// The layout is in waterfall_window.cpp, the buttons are in waterfall_controls.cpp.
class WaterfallWindow : public GraphWindow {
public:
    WaterfallWindow();

    /// Opens the window with the record as it has been read.
    void start(const std::optional<WindowPlace>& place_in_file);

    // For the screen thread.
    void restart_waterfall() { picture_.restart(); }
    void draw_wg_waterfall_lines();
    void repaint_waterfall();
    void draw_wg_spectrum();
    void draw_scale() const;
    /// With `all` false, only those that lie on the waterfall.
    void show_wg_buttons(bool all) const;

private:
    /// The fields for a frequency range take the place of the scale and the zoom buttons while they are
    /// edited.
    enum class RangeState { HIDDEN, EDITING, TO_APPLY };

    WindowSize min_size() const override;
    void place() override;
    void lay_out() override;
    void save() override;
    void request_redraws() override;
    void after_action() override;
    std::optional<WindowPlace> default_place() const override { return wg_default_place(); }
    void take_default_place(const WindowPlace& place) override;
    void drag_edge(Edge edge, int position) override;
    MouseAction press_inside(MousePress press) override;
    int help_inside(int x, int y) const override;

    void zoom_to_range();
    void install_axis();

    void follow_waterfall_noise();
    void show_noise_hint();

    void add_level_buttons();
    void add_zoom_buttons();
    void add_range_fields();
    void add_spur_button();
    void add_number_fields();

    void zoom_keeping_upper_end(const Zoom& zoom);
    void wg_range_from_view();
    void set_range_end(double& end_mhz, double typed_mhz, int lowest_bin);
    void recentre_on_pointer();
    void set_automatic_level();

    WaterfallPicture picture_;
    SpectrumPlot spectrum_;

    /// The controls change `axis_.zoom`; the processing sees it only once `place` has made it fit.
    FrequencyAxis axis_;
    RangeState range_state_ = RangeState::HIDDEN;
    bool keep_picture_ = false; ///< the action under way needs no new layout

    // The screen thread's.
    bool waterfall_off_scale_ = false; ///< the noise of the newest lines is black or white
    std::string noise_hint_;           ///< as shown

    // What the screen thread shows of the rest changes only while it is paused.
    double range_low_mhz_ = 0;
    double range_high_mhz_ = 0;
    int scale_x1_ = 0;
    int scale_x2_ = 0;

    struct Fields {
        Button spek_avgnum, waterfall_avgnum, db_zero, db_gain, spur, range_low, range_high, apply;
    } fields_;
};

extern WaterfallWindow waterfall_window;

} // namespace nivora
