#pragma once

#include "core/screen/button.h"
#include "displays/common/dot_trace.h"
#include "displays/waterfall/db_scale.h"
#include "displays/waterfall/line_traces.h"
#include "displays/waterfall/spectrum_columns.h"
#include "streams/network_state.h"

#include <array>
#include <span>
#include <utility>
#include <vector>

namespace nivora {

/// The first and last first-FFT bin that the correlation read-out sums: the baseband filter's passband, its
/// half width to either side of the main listening frequency.
std::pair<int, int> correlation_bins();

/// The lower part of the main waterfall window: the averaged spectrum over its dB scale and the markers of
/// the listening frequencies. It belongs to the screen thread; the window calls `lay_out` with that thread
/// paused.
class SpectrumPlot {
public:
    /// Draws the scale for `wg` and the installed axis. The curves keep off `button`.
    void lay_out(const Button& button);

    /// The caller holds LOCK_WG_SPECTRUM. While `wg_spectrum_follows`, the foot moves with the noise floor.
    void draw();

    /// Whether the noise floor lay below the foot or at the top of the scale at the last draw.
    bool noise_off_scale() const { return noise_off_scale_; }

    /// Draws these rows anew, after something else was written over them.
    void repaint_rows(int y1, int y2) const;

private:
    struct Label {
        int x;
        int y;
        int width;
    };

    void draw_scale();
    void follow_noise(std::span<const float> powers);
    void move_foot(float yzero);
    void paint_background(int x1, int x2, int y1, int y2) const;
    int background(int x, int y) const;
    float height(double shown_power) const;
    int row(float height) const;

    void move_markers();
    void repaint_column(int x) const;
    void draw_dots(const SpectrumColumns& columns);
    void draw_correlation(const SpectrumColumns& columns);
    void draw_tx_test_spectrum(const SpectrumColumns& columns);
    LineTraces::Curve tx_test_curve(std::span<const float> powers, Colour colour) const;

    const Background ground_ = [this](int x, int y) { return background(x, y); };
    DotTrace power_{ground_};
    std::vector<float> step_powers_;
    std::vector<float> step_heights_;
    DotTrace cross_power_{ground_};
    DotTrace long_cross_power_{ground_};
    LineTraces tx_test_{ground_};

    double pixels_per_10db_ = 1;
    double step_db_ = 1; ///< between the lines of the scale
    std::vector<Label> labels_;
    std::vector<bool> scale_rows_;
    int averages_at_lay_out_ = 0;
    bool noise_off_scale_ = false;
    int scale_first_x_ = 0;
    Button button_;
    std::array<int, MAX_NET_FREQS> net_marker_shown_x_{};
};

/// Takes the number of transforms in the long correlation sum off the screen. Any thread.
void erase_wg_correlation_count(int count);

} // namespace nivora
