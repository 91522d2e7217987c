// The files of the graph windows, each read through its own field table. The first byte of an input picks the
// window; the rest is its text. Where the window checks what it read, that check runs too.
#include "core/params/graph_file.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "displays/afc/ag_window.h"
#include "displays/baseband/baseband_window.h"
#include "displays/baseband/bg_file.h"
#include "displays/coherent/coherent_window.h"
#include "displays/eme/eme_window.h"
#include "displays/frequency/frequency_window.h"
#include "displays/meter/meter_window.h"
#include "displays/polarization/phasing_window.h"
#include "displays/tx/radar_window.h"
#include "fuzz/fuzz_support.h"
#include "transmitter/tx_window_file.h"

#include <array>
#include <functional>

using namespace nivora;

namespace {

struct Reader {
    GraphKind kind;
    std::function<void()> read;
    std::function<void()> write;
};

template <class Record>
Reader table_reader(GraphKind kind, Record& record, Fields<Record> fields) {
    return {kind,
            [kind, &record, fields] {
                if (read_graph_file(kind, record, fields, [] {})) // a damaged file gives what it can
                    (void)(record.width() + record.height());     // what every window works out first
            },
            [kind, &record, fields] { write_graph_file(kind, record, fields); }};
}

const std::array<Reader, 9> READERS{{
    table_reader(GRAPH_AG, ag, ag_file_fields()),
    {GRAPH_BG, load_bg, save_bg},
    table_reader(GRAPH_CG, cg, cg_file_fields()),
    table_reader(GRAPH_EG, eg, eg_file_fields()),
    table_reader(GRAPH_FG, fg, fg_file_fields()),
    table_reader(GRAPH_MG, mg, mg_file_fields()),
    {GRAPH_TG, read_tg_par, write_tg_par},
    table_reader(GRAPH_RG, rg, rg_file_fields()),
    table_reader(GRAPH_XG, xg, xg_file_fields()),
}};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::work_folder();
    screen_width = 1024;
    screen_height = 768;
    rx_mode = RX_MODE_SSB;

    fuzz::Seeds::write_if_asked([](fuzz::Seeds& seeds) {
        for (std::size_t window = 0; window < READERS.size(); ++window) {
            READERS[window].write();
            const std::string file = graph_file_name(READERS[window].kind);
            seeds.add(static_cast<std::uint8_t>(window), fuzz::file_bytes(file));
            remove_file(file);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const Reader& reader = READERS[data[0] % READERS.size()];
    fuzz::as_file(graph_file_name(reader.kind), data + 1, size - 1);
    reader.read();
    return 0;
}
