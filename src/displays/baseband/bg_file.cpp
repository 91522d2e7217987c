#include "displays/baseband/bg_file.h"

#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/graph_file.h"
#include "core/params/hg.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/params/wg.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "displays/baseband/baseband_window.h"
#include "displays/baseband/bg_layout.h"
#include "displays/baseband/bg_levels.h"
#include "wideband/rings/timf3.h"

#include <algorithm>
#include <cfloat>

namespace nivora {
namespace {

using Bg = BasebandWindow;

constexpr Limits FINITE{.min = -FLT_MAX, .max = FLT_MAX};
constexpr Limits POSITIVE{.min = FLT_MIN, .max = FLT_MAX};
constexpr Limits DIGIT{.min = 0, .max = 9};
constexpr Limits THREE_WAYS{.min = 0, .max = 2};

constexpr Field<Bg> bg_fields[] = {
    {"yborder", &Bg::yborder},
    {"fft3 avgnum", &Bg::fft3_avgnum},
    {"pixels/point", &Bg::pixels_per_point, {.min = 1, .max = MAX_PIXELS_PER_POINT}},
    {"coh factor", &Bg::coh_factor, {.min = 1, .max = 9999}},
    {"delay points", &Bg::delay_points, {.min = 0, .max = 999}},
    {"AGC flag", &Bg::agc_flag, THREE_WAYS},
    {"AGC attack", &Bg::agc_attack, DIGIT},
    {"AGC release", &Bg::agc_release, DIGIT},
    {"AGC hang", &Bg::agc_hang, DIGIT},
    {"Waterfall avgnum", &Bg::waterfall_avgnum, {.min = 1}},
    {"Mouse wheel step", &Bg::wheel_step},
    {"Oscill ON", &Bg::oscill_on},
    {"Arrow mode", &Bg::arrow_mode, THREE_WAYS},
    {"Filter FIR/FFT", &Bg::filter_kind, {.min = FILTER_FFT, .max = FILTER_FIR}},
    {"Filter shift", &Bg::filter_shift, {.min = -999, .max = 999}},
    {"FM mode", &Bg::fm_mode, {.min = 0, .max = 3}},
    {"FM subtract", &Bg::fm_subtract, THREE_WAYS},
    {"FM factor", &Bg::fm_factor, {.min = 1}},
    {"ch2 phase", &Bg::ch2_phase, THREE_WAYS},
    {"Squelch level", &Bg::squelch_level},
    {"Squelch time", &Bg::squelch_time},
    {"Squelch point", &Bg::squelch_point},
    {"check", &Bg::check, {.exactly = BG_CHECK_VALUE}},
    {"filter flat", &Bg::filter_flat, FINITE},
    {"filter curved", &Bg::filter_curved, FINITE},
    {"yzero", &Bg::yzero, POSITIVE},
    {"yrange", &Bg::yrange, POSITIVE},
    {"dB/pixel", &Bg::db_per_pixel, FINITE},
    {"yfac pwr", &Bg::yfac_power, FINITE},
    {"yfac log", &Bg::yfac_log, FINITE},
    {"bandwidth", &Bg::bandwidth, POSITIVE},
    {"first freq", &Bg::first_freq, FINITE},
    {"BFO freq", &Bg::bfo_freq, FINITE},
    {"Output gain", &Bg::output_gain, POSITIVE},
    {"Waterfall gain", &Bg::waterfall_gain, FINITE},
    {"Waterfall zero", &Bg::waterfall_zero, FINITE},
    {"Oscill gain", &Bg::oscill_gain, FINITE},
};

struct ModeDefaults {
    float filter_flat;
    float filter_curved;
    float points; ///< the timf3 rate over the resolution
    float output_gain;
    AgcFlag agc_flag;
    int waterfall_avgnum;
    int agc_hang = BasebandWindow{}.agc_hang;
};

/// Morse by ear: the AGC holds its gain for 0.41 s after a peak, over the gaps between the letters and,
/// from 20 words a minute up, between the words, so that the noise does not rise in every gap. The CW gain
/// leaves the band noise of a 16-bit card well below the AGC's level, so that a weak signal keeps its keying.
constexpr int MORSE_AGC_HANG = 7;
constexpr float CW_OUTPUT_GAIN = 0.1F;
/// SSB and AM start with the AGC on and its ceiling high, so that it brings the weakest station up to its
/// level whatever the card's noise.
constexpr float VOICE_OUTPUT_GAIN = 5000;

ModeDefaults mode_defaults() {
    switch (rx_mode) {
    case RX_MODE_WCW: return {14, 0, 1024, 1, AGC_OFF, 5, MORSE_AGC_HANG};
    case RX_MODE_CW: return {250, 50, 256, CW_OUTPUT_GAIN, AGC_ON, 50, MORSE_AGC_HANG};
    case RX_MODE_SSB: return {1200, 0, 256, VOICE_OUTPUT_GAIN, AGC_ON, 50};
    case RX_MODE_FM: return {5000, 250, 256, 5, AGC_OFF, 400};
    case RX_MODE_AM: return {3000, 250, 256, VOICE_OUTPUT_GAIN, AGC_ON, 200};
    default: return {150, 250, 256, 0.05F, AGC_OFF, 100};
    }
}

void place_by_default() {
    const WindowPlace place = bg_default_place();
    static_cast<WindowRect&>(bg) = place.rect;
    bg.yborder = place.yborder;
}

void set_defaults() {
    constexpr float LOWEST_AUDIO_HZ = 300;
    const ModeDefaults mode = mode_defaults();
    bg = {};
    place_by_default();
    bg.filter_flat = mode.filter_flat;
    bg.filter_curved = mode.filter_curved;
    bg.bandwidth = timf3_sampling_speed / mode.points;
    bg.output_gain = mode.output_gain;
    bg.agc_flag = mode.agc_flag;
    bg.agc_hang = mode.agc_hang;
    bg.waterfall_avgnum = mode.waterfall_avgnum;
    bg.bfo_freq = mode.filter_flat + 0.1F * mode.filter_curved + LOWEST_AUDIO_HZ;
}

// The levels of a new window stand for levels that follow the noise: the file keeps the operator's own
// levels, and these in place of those that the noise has set.
bool waterfall_zero_is_new(const BasebandWindow& window) {
    return window.waterfall_zero == BasebandWindow{}.waterfall_zero;
}

bool spectrum_foot_is_new(const BasebandWindow& window) {
    return window.yzero == BasebandWindow{}.yzero;
}

bool fits_the_screen() {
    return bg.xleft >= 0 && bg.ytop >= 0 && bg.xright >= 0 && bg.ybottom >= 0 &&
           bg.xright <= screen_last_xpixel && bg.ybottom < screen_height &&
           bg.width() >= BG_MIN_COLUMNS * text_width && bg.height() >= 6 * text_height;
}

} // namespace

WindowPlace bg_default_place() {
    WindowPlace place;
    WindowRect& rect = place.rect;
    rect.xleft = hg.xright + 2;
    rect.xright = rect.xleft + screen_width / 2;
    if (rect.xright > screen_width) {
        rect.xright = screen_width - 1;
        rect.xleft = rect.xright - BG_MIN_COLUMNS * text_width;
    }
    // A row of buttons, a spectrum with room for a few labelled dB lines, and three rows of read-outs: with a
    // large font a fifth of the screen would leave the spectrum one line.
    constexpr int LEAST_SPECTRUM_ROWS = 9;
    rect.ytop = wg.ybottom + 2;
    place.yborder = rect.ytop + screen_height / 10;
    rect.ybottom = place.yborder + std::max(screen_height / 5, LEAST_SPECTRUM_ROWS * text_height + 4);
    if (const int lowest = 4 * screen_height / 5; rect.ybottom > lowest) {
        rect.ybottom = lowest;
        place.yborder = (rect.ytop + 2 * rect.ybottom) / 3;
    }
    return place;
}

float default_output_gain() {
    const double without_agc = bg.agc_flag == AGC_OFF ? gain_ratio_without_agc() : 1;
    return static_cast<float>(mode_defaults().output_gain * without_agc);
}

int max_fm_factor() {
    return genparm[GP_OUTPUT_SAMPLING_SPEED] / 2000;
}

std::optional<WindowPlace> load_bg() {
    const bool read = read_graph_file(GRAPH_BG, bg, bg_fields, set_defaults);
    const std::optional<WindowPlace> in_file =
        read ? std::optional(WindowPlace{bg, bg.yborder}) : std::nullopt;
    if (!read || !fits_the_screen() || bg.fm_factor > max_fm_factor())
        set_defaults();
    if (bg.wheel_step < -BG_MAX_WHEEL_STEP || bg.wheel_step > BG_MAX_WHEEL_STEP)
        bg.wheel_step = 0;
    if (!is_expert())
        bg.oscill_on = 0;
    bg_waterfall_follows = waterfall_zero_is_new(bg);
    bg_spectrum_follows = spectrum_foot_is_new(bg);
    return in_file;
}

void take_typed_bg_waterfall_zero() {
    bg_waterfall_follows = waterfall_zero_is_new(bg);
}

void save_bg() {
    const ScreenPause pause; // keeps the edges still, and two writers apart
    BasebandWindow stored = bg;
    if (bg_waterfall_follows)
        stored.waterfall_zero = BasebandWindow{}.waterfall_zero;
    if (bg_spectrum_follows)
        stored.yzero = BasebandWindow{}.yzero;
    write_graph_file(GRAPH_BG, stored, bg_fields);
}

} // namespace nivora
