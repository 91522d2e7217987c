/*
 * Adds up the memory counts of the processing stages and writes them, with the program version,
 * near the lower edge of the main waterfall.
 */
#include "app/runs/memory_line.h"

#include "core/base/format.h"
#include "core/params/wg.h"
#include "core/screen/text.h"
#include "core/version.h"
#include "narrowband/afc/afc.h"
#include "narrowband/baseband/setup.h"
#include "narrowband/fft3/fft3.h"
#include "wideband/setup/rx_buffers.h"

#include <algorithm>

namespace nivora {

void show_memory_line() {
    constexpr int LONGEST_LINE = 120;
    // With text 16 pixels high, a waterfall less than 56 pixels high gets no line.
    if (wg.yborder - 3.5 * text_height < wg.ytop)
        return;
    const auto megabytes = [](std::size_t bytes) { return 1e-6 * static_cast<double>(bytes); };
    const double chain = megabytes(memory_fft1_fft2);
    const double hires = 0; // that graph draws straight from the chain's rings
    const double fft3 = megabytes(memory_fft3);
    const double afc = megabytes(afc_block.bytes());
    const double baseband = megabytes(memory_baseband);
    const std::string line =
        format("%s %.1f Mbytes. fft1,fft2=%.1f  hires %.1f  fft3=%.1f  afc=%.1f  bas=%.1f", VERSION_TEXT,
               chain + hires + fft3 + afc + baseband, chain, hires, fft3, afc, baseband);
    // A width of 800 with 8-pixel text leaves 100 - 6 = 94 characters. The lower bound matters: a
    // negative count would turn into a huge one in substr().
    const int room = std::clamp(wg.width() / text_width - 6, 0, LONGEST_LINE);
    text_at_pixel(wg.xleft + 4 * text_width, wg.yborder - 2 * text_height, line.substr(0, room), WHITE);
}

} // namespace nivora
