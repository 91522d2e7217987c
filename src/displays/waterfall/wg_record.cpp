/*
 * Keeps the record `wg` usable from one run to the next and derives from it the factors that scale
 * spectrum and waterfall. Reading takes the file or the defaults, then repairs levels, layout and
 * averaging numbers in turn, and last decides whether the levels follow the noise. Saving reverses
 * that decision by writing the default level in place of one that the noise has moved. The scale
 * factors depend on the zoom and the averaging numbers, so they must be worked out again after
 * either changes.
 */
#include "displays/waterfall/wg_record.h"

#include "core/params/genparm.h"
#include "core/params/graph_file.h"
#include "core/params/ui.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "wideband/corrections/corrections.h"
#include "wideband/first_fft/power_sums.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/setup/fft_versions.h"
#include "wideband/spectrum_average.h"
#include "wideband/waterfall_axis.h"

#include <algorithm>

namespace nivora {
namespace {

using Record = WaterfallRecord;

constexpr Field<Record> wg_fields[] = {
    {"yborder", &Record::yborder},
    {"xpoints per pixel", &Record::xpoints_per_pixel},
    {"pixels per xpoint", &Record::pixels_per_xpoint},
    {"first xpoint", &Record::first_xpoint},
    {"xpoints", &Record::xpoints},
    {"avg1num", &Record::avg1num},
    {"spek avgnum", &Record::spek_avgnum},
    {"waterfall avgnum", &Record::waterfall_avgnum},
    {"spur_inhibit", &Record::spur_inhibit},
    {"check", &Record::check, {.exactly = WG_CHECK_VALUE}},
    {"yzero", &Record::yzero},
    {"yrange", &Record::yrange},
    {"wat. db zero", &Record::wat_db_zero},
    {"wat. db gain", &Record::wat_db_gain},
};

// This and DEFAULT_DB_ZERO are also marks: a level equal to its default means that it follows the
// noise. With another value here, files that hold the present one would read as levels set by the
// operator.
constexpr float DEFAULT_YZERO = 1;
constexpr float DEFAULT_YRANGE = 32768;
constexpr float DEFAULT_DB_GAIN = 0.25F;
constexpr float DEFAULT_DB_ZERO = 20;

void wg_defaults() {
    constexpr double SPECTRUM_SECONDS = 0.2;
    constexpr double FFT2_LINE_SECONDS = 5;
    constexpr int MOST_SPECTRA = 800;
    wg.yzero = DEFAULT_YZERO;
    wg.yrange = DEFAULT_YRANGE;
    wg.wat_db_gain = DEFAULT_DB_GAIN;
    wg.wat_db_zero = DEFAULT_DB_ZERO;
    // With an fft1_interval of 0.01 s this gives 0.2 / 0.01 + 1 = 21 spectra, then avg1num 7 and,
    // without the second FFT, 42 spectra for a waterfall line.
    wg.spek_avgnum = clamp_to_int(SPECTRUM_SECONDS / fft1_interval + 1, 1, MOST_SPECTRA);
    wg.avg1num = wg.spek_avgnum / 3;
    wg.waterfall_avgnum =
        second_fft_enabled() ? saturate(FFT2_LINE_SECONDS / fft2_interval + 1) : 2 * wg.spek_avgnum;
}

int axis_margins() {
    return (WG_LEFT_MARGIN + WG_RIGHT_MARGIN) * text_width;
}

void wg_x_defaults() {
    const WindowRect rect = wg_default_place().rect;
    wg.xleft = rect.xleft;
    wg.xright = rect.xright;
    // Comes after xright is set, since the zoom is chosen for that width; xleft is 0 here.
    store_zoom(default_zoom(fft1_size, wg.xright + 1 - axis_margins()));
}

void wg_y_defaults() {
    const WindowPlace place = wg_default_place();
    wg.ytop = place.rect.ytop;
    wg.yborder = place.yborder;
    wg.ybottom = place.rect.ybottom;
}

bool horizontal_layout_fits() {
    const auto [bins, pixels, first, count] = stored_zoom();
    // Either one factor is zero and the other positive, or both are 1: (4, 0), (0, 2) and (1, 1)
    // pass, while (0, 0) and (2, 2) fail.
    const bool one_zoom_state =
        std::min(bins, pixels) == 0 ? std::max(bins, pixels) > 0 : bins == 1 && pixels == 1;
    // Subtracting `first`, already known not to be negative, avoids the overflow that first +
    // count could give with numbers from a damaged file.
    return one_zoom_state && first >= 0 && count <= fft1_size - first && wg.xleft >= 0 &&
           wg.xleft < wg.xright && wg.xright < screen_width && wg.width() >= wg_min_width();
}

bool vertical_layout_fits() {
    constexpr int MIN_HEIGHT = 50;
    return wg.ytop >= 0 && wg.ytop < wg.ybottom && wg.ybottom < screen_height && wg.height() >= MIN_HEIGHT &&
           wg.yborder >= wg_highest_border() && wg.yborder <= wg_lowest_border();
}

int nearest_multiple(int value, int factor) {
    // Never gives less than one factor: with factor 7, 20 becomes 21 and 2 becomes 7.
    return (std::max(value, factor) + factor / 2) / factor * factor;
}

/// What brings the power summed for one waterfall line to the level of the spectrum.
double line_scale() {
    const double lines = wg.waterfall_avgnum;
    const int channels = ui.rx_rf_channels;
    if (!second_fft_enabled())
        return 0.14 / lines * (wg.xpoints_per_pixel > 1 ? channels : 1);

    const double fft2_attenuation =
        fft2_version().mmx ? std::ldexp(2, 2 * genparm[GP_SECOND_FORWARD_FFT_ATT_N]) : 1;
    const double back_attenuation = std::ldexp(1, 2 * genparm[GP_FIRST_BACKWARD_FFT_ATT_N]);
    // The added half keeps the divisor from being zero for window 0, which gives a factor of 3;
    // window 2 gives 1.4.
    const double window_loss = 1 + 1 / (genparm[GP_FIRST_FFT_WINDOW] + 0.5);
    // The square root comes first so that the sizes are multiplied as doubles; their product as
    // ints could overflow.
    return 0.012 / (std::sqrt(lines) * fft2_size * fft1_size) * fft2_attenuation * back_attenuation *
           window_loss * channels * channels;
}

} // namespace

WindowPlace wg_default_place() {
    // The factors are floats and the products doubles: 600 rows give 209, which saved layouts have grown
    // around.
    return {{.ytop = 0,
             .ybottom = saturate(double{0.35F} * screen_height),
             .xleft = 0,
             .xright = std::min(fft1_size + axis_margins(), screen_width) - 1},
            saturate(double{0.2F} * screen_height)};
}

bool zoom_is_default() {
    const Zoom zoom = stored_zoom();
    // Compared at the pixels that the stored bins cover, not at the window's width.
    const Zoom fresh = default_zoom(fft1_size, zoom.pixels_for(zoom.xpoints));
    return zoom.xpoints > 0 && fresh.xpoints_per_pixel == zoom.xpoints_per_pixel &&
           fresh.pixels_per_xpoint == zoom.pixels_per_xpoint && fresh.first_xpoint == zoom.first_xpoint &&
           fresh.xpoints == zoom.xpoints;
}

void take_default_zoom() {
    store_zoom(default_zoom(fft1_size, wg.xright + 1 - axis_margins()));
}

std::optional<WindowPlace> read_wg() {
    // Without a whole file of its own (a new mode, or a recording listed under a new name) the window starts
    // as in an empty folder: the rectangle and bins that the record still holds were the previous mode's,
    // counted in bins of another transform, and would show a slice of the band's edge at its width. Of a
    // damaged file, the lines that are right are taken over those defaults.
    const auto defaults = [] {
        wg_defaults();
        wg_x_defaults();
        wg_y_defaults();
    };
    std::optional<WindowPlace> in_file;
    if (read_graph_file(GRAPH_WG, wg, wg_fields, defaults))
        in_file = WindowPlace{wg, wg.yborder};
    else
        defaults();
    if (!valid_db_scale(wg.yzero, wg.yrange)) {
        wg.yzero = DEFAULT_YZERO;
        wg.yrange = DEFAULT_YRANGE;
    }
    // Written as a negation so that NaN is replaced too.
    if (!(wg.wat_db_gain > 0))
        wg.wat_db_gain = DEFAULT_DB_GAIN;
    if (!horizontal_layout_fits())
        wg_x_defaults();
    if (!vertical_layout_fits())
        wg_y_defaults();
    wg.spur_inhibit = wg.spur_inhibit & 1;
    // The second FFT splits a bin into a power of two points, so the magnification must match: 3
    // becomes 4, while 1 and 2 already fit.
    if (second_fft_enabled() && wg.pixels_per_xpoint > 2)
        wg.pixels_per_xpoint = round_up_to_power_of_2(wg.pixels_per_xpoint);
    wg_average_limits();
    // Must follow the repair of yzero above, so that a scale replaced by the defaults follows the
    // noise as well.
    wg_spectrum_follows = wg.yzero == DEFAULT_YZERO;
    take_typed_wg_zero();
    return in_file;
}

void save_wg() {
    // A copy, so that the levels in use stay where the noise has put them.
    WaterfallRecord stored = wg;
    if (wg_waterfall_follows)
        stored.wat_db_zero = DEFAULT_DB_ZERO;
    if (wg_spectrum_follows)
        stored.yzero = DEFAULT_YZERO;
    write_graph_file(GRAPH_WG, stored, wg_fields);
}

void take_typed_wg_zero() {
    wg_waterfall_follows = wg.wat_db_zero == DEFAULT_DB_ZERO;
}

Zoom stored_zoom() {
    return {wg.xpoints_per_pixel, wg.pixels_per_xpoint, wg.first_xpoint, wg.xpoints};
}

void store_zoom(const Zoom& zoom) {
    wg.xpoints_per_pixel = zoom.xpoints_per_pixel;
    wg.pixels_per_xpoint = zoom.pixels_per_xpoint;
    wg.first_xpoint = zoom.first_xpoint;
    wg.xpoints = zoom.xpoints;
}

int wg_min_width() {
    return (WG_LEFT_MARGIN + WG_RIGHT_MARGIN) * text_width + 32;
}

// Rows count downwards, so the highest border is the smallest y allowed.
int wg_highest_border() {
    return wg.ytop + text_height + 8;
}

int wg_lowest_border() {
    return wg.ybottom - 2 * text_height;
}

bool valid_db_scale(float yzero, float yrange) {
    // wg_scale_factors divides by yzero twice, so zero must not pass. Infinity would pass the
    // comparisons, hence isfinite.
    return std::isfinite(yzero) && std::isfinite(yrange) && yzero > 0 && yrange > 1;
}

void wg_average_limits() {
    constexpr int MOST_SPECTRA = 99998; // five digits in the button
    constexpr int MOST_LINE_SPECTRA = 1 << 30;
    const int per_entry = std::clamp<int>(wg.avg1num, 1, 9);
    const int wanted = nearest_multiple(std::min<int>(wg.spek_avgnum, MOST_SPECTRA), per_entry) / per_entry;
    // Counts ring entries of per_entry spectra each. With avg1num 7, 20 spectra round to 21, or 3
    // entries; with avg1num 9 and a ring of 11, 200 spectra are cut to 10 entries, or 90. The last
    // limit keeps to five digits: 99998 with avg1num 4 would round up to 100000, and becomes
    // 99996.
    const int entries = std::max(1, std::min({wanted, max_fft1_sumsq - 1, MOST_SPECTRA / per_entry}));
    wg.avg1num = per_entry;
    wg.spek_avgnum = entries * per_entry;
    wg_sum_count = entries;
    wg.waterfall_avgnum = nearest_multiple(std::min<int>(wg.waterfall_avgnum, MOST_LINE_SPECTRA),
                                           second_fft_enabled() ? 1 : per_entry);
}

void wg_scale_factors() {
    // The waterfall undoes the desired response, but by no more than 10 dB.
    constexpr double LEAST_POWER_RESPONSE = 0.1;
    wg_power_scale = static_cast<float>(0.25 / wg.yzero / wg.yzero);
    const double scale = line_scale();
    for (int bin = 0; bin < fft1_size; ++bin) {
        const double response = fft1_desired[bin] * fft1_desired[bin];
        const bool end_bin = bin == 0 || bin == fft1_size - 1;
        // A desired amplitude of 0.5 is a power of 0.25 and raises the scale 4 times; 0.2 would
        // give 25 times but is held at 10. The two end bins are not corrected.
        wg_waterfall_bin_scale[bin] =
            static_cast<float>(end_bin ? scale : scale / std::max(response, LEAST_POWER_RESPONSE));
    }
}

double wg_spectrum_scale() {
    // xpoints_per_pixel is 0 when a bin takes several pixels, and would make the divisor zero.
    const double bins = std::max<int>(wg.xpoints_per_pixel, 1);
    return wg_power_scale / (bins * bins * wg.spek_avgnum);
}

ColourScale wg_waterfall_scale() {
    constexpr float LEVELS_PER_DB = 100;
    // Levels are in hundredths of a dB: a wat_db_zero of 20 gives a zero of 2100, and a gain of
    // 0.25 per dB becomes 0.0025 per level.
    return {.zero = (wg.wat_db_zero + 1) * LEVELS_PER_DB, .gain = wg.wat_db_gain / LEVELS_PER_DB};
}

} // namespace nivora
