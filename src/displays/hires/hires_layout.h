#pragma once

#include "core/base/saturate.h"
#include "core/params/hg.h"
#include "core/screen/button.h"

#include <array>
#include <vector>

// Where things lie in the high-resolution graph, and what its files share.
namespace nivora {

inline constexpr double MIN_BLANKER_FACTOR = 0.7;
inline constexpr double MAX_BLANKER_FACTOR = 1000;
inline constexpr int MAX_MAP65_GAIN = 15; ///< dB
inline constexpr int TIMF2_DISPLAY_SPEEDS = 6;

/// The switches of the strong-signal mask, from left to right.
struct SellimSwitch {
    Shared<int> HiresGraphParams::*setting;
    int positions;
};
inline constexpr std::array<SellimSwitch, 8> sellim_switches{{
    {&HiresGraphParams::sellim_par1, 3},
    {&HiresGraphParams::sellim_par2, 2},
    {&HiresGraphParams::sellim_par3, 2},
    {&HiresGraphParams::sellim_par4, 2},
    {&HiresGraphParams::sellim_par5, 3},
    {&HiresGraphParams::sellim_par6, 2},
    {&HiresGraphParams::sellim_par7, 2},
    {&HiresGraphParams::sellim_par8, 2},
}};

/// The strip at the foot of the window: the power of a timf2 point, logarithmic up to 16-bit full scale.
class LevelScale {
public:
    LevelScale() = default;
    LevelScale(int x1, int x2);

    int x1() const { return x1_; }
    int x2() const { return x2_; }
    int x_of(double power) const;
    double power_at(int x) const;

    // A limit is shown at half its power.
    int x_of_limit(int limit) const { return x_of(limit / 2.0); }
    int limit_at(int x) const { return saturate(2 * power_at(x)); }

private:
    int x1_ = 0;
    int x2_ = 0;
    double nepers_per_pixel_ = 1;
};

/// The bars in the left margin: a signal-to-noise ratio, over six decades from the bottom up.
struct SnScale {
    int bottom = 0;
    int height = 1;

    int y_of(float ratio) const;
    float ratio_at(int y) const;
};

/// Changes only while the screen thread is paused.
struct HiresLayout {
    int first_x = 0; ///< of the curve
    int points = 0;
    int curve_top = 0;
    int curve_bottom = 0;    ///< presses below it go to the level bars
    int spectrum_bottom = 0; ///< the row of the lowest dots
    int level_top = 0;
    LevelScale levels;
    SnScale sn;

    Button avgnum;
    Button gain;
    Button zero;
    Button map65_gain; ///< these two exist only while timf2 is sent
    Button map65_strong;
    std::array<Button, sellim_switches.size()> sellim;
    Button dumb_percent; ///< these two are read-outs
    Button clever_percent;

    int last_x() const { return first_x + points; }
    /// Something other than the curve has that pixel.
    bool covers(int x, int y) const;
};

inline HiresLayout hg_layout;

int hg_min_height();

/// The layout of a window at `rect` for a second FFT of `bins`.
HiresLayout lay_out_hg(const WindowRect& rect, int bins, bool with_timf2_buttons, bool with_map65_buttons);

/// Hz above fft1 bin 0 at a column of the curve. Any thread.
double hg_freq_at(int x);

// For the window to call with the screen thread paused.
/// Forgets what the curve's area shows.
void reset_hg_picture();
/// Wipes the timf2 display's last traces.
void erase_timf2_display();
/// Forgets them, and the overflows, for a new run.
void reset_timf2_display();

/// Pictures of the timf2 display in which 16-bit timf2 reached full scale. Screen thread.
inline int timf2_overflow_count = 0;

} // namespace nivora
