/*
 * Draws a white tick for each spur that falls inside the view of the main waterfall, then writes
 * the total number of spurs, in view or not.
 */
#include "displays/waterfall/spur_marks.h"

#include "core/base/format.h"
#include "core/params/genparm.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "displays/waterfall/wg_record.h"
#include "narrowband/spurs/spurs.h"
#include "wideband/rings/fft2.h"
#include "wideband/waterfall_axis.h"

namespace nivora {

void show_wg_spur_marks() {
    constexpr int COUNT_DIGITS = 4;
    const int y = wg.ytop + text_height + 4;
    // The two lines also wipe the ticks of the previous call, which cover rows `y - 1` and `y`.
    nvr_hline(wg.xleft + 1, y, wg.xright - 1, GREY);
    nvr_hline(wg_first_x, y - 1, wg.xright - 1, BLACK);

    const std::vector<int> spurs = spur_centre_bins();
    const Zoom zoom = stored_zoom();
    for (const int spur : spurs) {
        // With the second FFT on, spur bins are finer by the ratio: at ratio 4, spur 4100 and
        // first point 1000 give bin 25.
        const int bin = spur / (second_fft_enabled() ? fft2_fft1_ratio : 1) - zoom.first_xpoint;
        const int x = wg_first_x + zoom.pixels_for(bin + zoom.xpoints_per_pixel / 2);
        if (bin >= 0 && x <= wg_last_x)
            nvr_line(x, y - 1, x, y, WHITE);
    }

    const int count_x = wg.xright - COUNT_DIGITS * text_width - 2;
    if (spurs.empty())
        nvr_fill_box(count_x, y + 2, COUNT_DIGITS * text_width, text_height, BLACK);
    else
        text_at_pixel(count_x, y + 3, format("%*zu", COUNT_DIGITS, spurs.size()));
}

} // namespace nivora
