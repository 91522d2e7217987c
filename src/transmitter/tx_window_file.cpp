/*
 * Reads and writes `tg`, the record of the TX window, with one table of fields for both
 * directions.
 */
#include "transmitter/tx_window_file.h"

#include "core/params/graph_file.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr Field<TxWindowRecord> tg_fields[] = {
    {"spproc no", &TxWindowRecord::spproc_no}, {"direction", &TxWindowRecord::direction},
    {"level dB", &TxWindowRecord::level_db},   {"freq", &TxWindowRecord::freq},
    {"fq inc", &TxWindowRecord::fq_inc},       {"band fq", &TxWindowRecord::band_fq},
};

void set_defaults() {
    // The cast limits this assignment to the rectangle.
    static_cast<WindowRect&>(tg) = tx_window_default_place();
    tg.spproc_no = 0;
    tg.direction = 1;
    tg.level_db = 0;
    tg.fq_inc = 0.01;
    tg.band_fq = 7.05;
}

} // namespace

WindowRect tx_window_default_place() {
    // Needs the screen and text sizes. On a screen 768 high with text of 16, the window runs from
    // 644 to 704.
    return {.ytop = screen_height - 7 * text_height - 12,
            .ybottom = screen_height - 4 * text_height,
            .xleft = screen_width - 22 * text_width,
            .xright = screen_width - text_width};
}

void read_tg_par() {
    if (!read_graph_file(GRAPH_TG, tg, tg_fields, set_defaults))
        set_defaults();
    // Applied to file values and defaults alike. The number has to fit the two digits of a file
    // name, and a negative attenuation would raise the amplitude above full.
    tg.spproc_no = std::clamp<int>(tg.spproc_no, 0, MAX_TXPROC_NUMBER);
    tg.level_db = std::clamp<double>(tg.level_db, 0, MAX_TX_ATTENUATION_DB);
}

void write_tg_par() {
    write_graph_file(GRAPH_TG, tg, tg_fields);
}

} // namespace nivora
