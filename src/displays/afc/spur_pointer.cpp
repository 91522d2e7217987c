/*
 * Turns the mouse position into a centre bin and a reach, counted in bins of the AFC's transform.
 * A waterfall bin is converted by finer_by, while one from the high-resolution graph is taken as
 * it is. The result is empty outside both windows or when the centre falls outside the transform.
 */
#include "displays/afc/spur_pointer.h"

#include "core/params/genparm.h"
#include "core/params/wg.h"
#include "core/screen/graph_window.h"
#include "displays/hires/hires_graph.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/waterfall_axis.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int SHORTEST_REACH = 9; // bins

int waterfall_bin_at(int x) {
    const int pixels = x - wg_first_x;
    const int bins_per_pixel = wg.xpoints_per_pixel;
    const int pixels_per_bin = std::max<int>(wg.pixels_per_xpoint, 1);
    // Zero bins per pixel means that a bin is one or more pixels wide; half a bin is added to
    // round, so at 4 pixels per bin, pixel 2 gives bin 1 after the first.
    return wg.first_xpoint +
           (bins_per_pixel != 0 ? pixels * bins_per_pixel : (pixels + pixels_per_bin / 2) / pixels_per_bin);
}

} // namespace

std::optional<PointedBins> find_bins_under_mouse() {
    const int x = mouse_x;
    const GraphWindow* window = window_at(x, mouse_y);
    const int finer_by = afc_fft_size / fft1_size;
    PointedBins pointed{};
    if (window && window->type() == WINTYPE_WG) // three and a half pixels to either side
        pointed = {waterfall_bin_at(x) * finer_by, 7 * wg.xpoints_per_pixel * finer_by / 2};
    else if (window && window->type() == WINTYPE_HG)
        pointed = {hg_bin_at(x), 3 * finer_by};
    else
        return std::nullopt;
    // The lower limit is applied last and so wins; it also serves a waterfall with several pixels
    // per bin, whose reach comes out as 0.
    pointed.reach = std::max(SHORTEST_REACH, std::min(pointed.reach, afc_fft_size / 4 - 1));
    return pointed.centre >= 0 && pointed.centre < afc_fft_size ? std::optional(pointed) : std::nullopt;
}

} // namespace nivora
