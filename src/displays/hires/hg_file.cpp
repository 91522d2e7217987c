/*
 * Loads, checks and saves the settings of the high-resolution graph, which live in the global
 * `hg`. Reading goes through one table of fields and then a test of the window's edges; if either
 * fails, defaults replace everything that was read. Both paths end in a step that fits the values
 * to the present run. The defaults lean on the main waterfall's edges, the scale type in `mg` and
 * the blanker's noise level, so those must be set beforehand.
 */
#include "displays/hires/hg_file.h"

#include "core/params/graph_file.h"
#include "core/params/hg.h"
#include "core/params/mg.h"
#include "core/params/ui.h"
#include "core/params/wg.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "displays/hires/hires_layout.h"
#include "wideband/blanker/noise_blanker.h"
#include "wideband/corrections/corrections.h"
#include "wideband/rings/fft2.h"

#include <algorithm>

namespace nivora {
namespace {

using Hg = HiresGraphParams;

// The upper limit is the number of positions less one. The Sellim entries below must agree with
// `positions` in sellim_switches: three positions there go with 0 to 2 here.
constexpr Limits TWO_WAY{.min = 0, .max = 1};
constexpr Limits THREE_WAY{.min = 0, .max = 2};
constexpr Limits FACTOR{.min = MIN_BLANKER_FACTOR, .max = MAX_BLANKER_FACTOR};

constexpr Field<Hg> hg_fields[] = {
    {"mode (dumb)", &Hg::mode_dumb, THREE_WAY},
    {"mode (clever)", &Hg::mode_clever, THREE_WAY},
    {"timf2 display", &Hg::timf2_display},
    {"timf2 display lines", &Hg::timf2_display_lines},
    {"timf2 display hold", &Hg::timf2_display_hold},
    {"spek avgnum", &Hg::spek_avgnum},
    {"limit (dumb)", &Hg::limit_dumb},
    {"limit (clever)", &Hg::limit_clever},
    {"spek gain", &Hg::spek_gain},
    {"spek zero", &Hg::spek_zero},
    {"map65 gain", &Hg::map65_gain},
    {"map65 strong", &Hg::map65_strong},
    {"Sellim par1", &Hg::sellim_par1, THREE_WAY},
    {"Sellim par2", &Hg::sellim_par2, TWO_WAY},
    {"Sellim par3", &Hg::sellim_par3, TWO_WAY},
    {"Sellim par4", &Hg::sellim_par4, TWO_WAY},
    {"Sellim par5", &Hg::sellim_par5, THREE_WAY},
    {"Sellim par6", &Hg::sellim_par6, TWO_WAY},
    {"Sellim par7", &Hg::sellim_par7, TWO_WAY},
    {"Sellim par8", &Hg::sellim_par8, TWO_WAY},
    {"check", &Hg::check, {.exactly = HG_CHECK_VALUE}},
    {"factor (dumb)", &Hg::factor_dumb, FACTOR},
    {"factor (clever)", &Hg::factor_clever, FACTOR},
    {"sellim fft1 S/N", &Hg::sellim_fft1_sn},
    {"sellim fft2 S/N", &Hg::sellim_fft2_sn},
    {"timf2 display gain wk", &Hg::timf2_display_gain_wk},
    {"timf2 display gain st", &Hg::timf2_display_gain_st},
};

// A window that fails is not moved or shrunk: read_hg_file() then drops the whole record, not just
// its edges.
bool fits_on_screen(const WindowRect& rect) {
    return rect.ytop >= 0 && rect.ybottom < screen_height && rect.ytop <= rect.ybottom &&
           rect.height() >= hg_min_height() && rect.xleft >= 0 && rect.xright <= screen_last_xpixel &&
           rect.xleft <= rect.xright && rect.width() >= 4 * text_width;
}

void set_defaults() {
    hg = {};
    hg.limit_dumb = saturate(hg.factor_dumb * static_cast<float>(blanker_noise_level));
    hg.limit_clever = saturate(hg.factor_clever * static_cast<float>(blanker_noise_level));
    hg.sellim_par7 = mg.scale_type == MG_SCALE_SN;

    // Under the main waterfall, if there is room.
    hg.xright = saturate(0.4 * screen_width);
    hg.ytop = wg.ybottom + 2;
    hg.ybottom = hg.ytop + saturate(0.3 * screen_height);
    // With 1000 rows, text 16 high and a waterfall ending at row 900, the window would span 902 to
    // 1202. It is put at 887 to 983 instead and overlaps the waterfall.
    if (const int lowest = screen_height - text_height - 1; hg.ybottom > lowest) {
        hg.ybottom = lowest;
        hg.ytop = lowest - 6 * text_height;
    }
}

/// What a sound file may hold but this run cannot use.
void adapt_to_run() {
    if (!(calib_flags & CALIB_FILTER))
        hg.mode_clever = BLANKER_OFF;
    hg.timf2_display = is_expert() ? std::clamp<int>(hg.timf2_display, 0, TIMF2_DISPLAY_SPEEDS) : 0;
    hg.spek_avgnum = std::clamp<int>(hg.spek_avgnum, 1, fft2.mask());
    hg.map65_gain = std::clamp<int>(hg.map65_gain, 0, MAX_MAP65_GAIN);
    // Keeps the lowest bit, so 3 becomes 1 and 2 becomes 0.
    hg.map65_strong = hg.map65_strong & 1;
    // A ratio that is too small is replaced by a usable one, not raised to the threshold: 1.2
    // becomes 20, while 1.5 stays.
    if (hg.sellim_fft1_sn < 1.5F)
        hg.sellim_fft1_sn = 20.0F;
    if (hg.sellim_fft2_sn < 5)
        hg.sellim_fft2_sn = 30.0F;
}

} // namespace

void read_hg_file() {
    if (!read_graph_file(GRAPH_HG, hg, hg_fields, set_defaults) || !fits_on_screen(hg))
        set_defaults();
    // Needed after the defaults too, since they are set without regard to calibration or expert
    // mode.
    adapt_to_run();
}

void write_hg_file() {
    write_graph_file(GRAPH_HG, hg, hg_fields);
}

} // namespace nivora
