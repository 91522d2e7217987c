// The parameter files, each read through its own field table as the program reads it. The first byte of an
// input picks the file; the rest is its text.
#include "app/parameters/genparm_rules.h"
#include "core/params/graph_file.h"
#include "core/params/run_state.h"
#include "core/params/ui_file.h"
#include "core/screen/frame_buffer.h"
#include "displays/hires/hg_file.h"
#include "displays/polarization/pg_record.h"
#include "displays/waterfall/wg_record.h"
#include "fuzz/fuzz_support.h"
#include "network/settings.h"
#include "wideband/rings/fft2.h"

#include <array>
#include <functional>

using namespace nivora;

namespace {

// The name is a function, not a string, because READERS is built before LLVMFuzzerInitialize runs:
// the names are asked for later, once rx_mode has its value.
struct Reader {
    std::function<std::string()> file;
    std::function<void()> read;
};

// The position in this table is the first byte of an input, modulo six: byte 8 gives 8 % 6 = 2,
// the file of the current mode. Changing the order gives existing inputs another file.
const std::array<Reader, 6> READERS{{
    {[] { return std::string(USERINT_FILE); }, [] { load_par_userint(); }},
    {[] { return std::string("par_network"); }, [] { read_par_network(); }},
    {[] { return std::string(rx_mode_names[rx_mode].par_file); },
     [] {
         // The limits are applied only after a successful read.
         const auto parameters = genparm_parameters();
         if (read_par_file(rx_mode_names[rx_mode].par_file, parameters))
             within_limits(parameters);
     }},
    {[] { return graph_file_name(GRAPH_WG); }, read_wg},
    {[] { return graph_file_name(GRAPH_HG); }, read_hg_file},
    {[] { return graph_file_name(GRAPH_PG); }, [] { read_pg(); }},
}};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::work_folder();
    screen_width = 1024;
    screen_height = 768;
    rx_mode = RX_MODE_SSB;
    fft2.shape(64); // the hires window is opened only in a run with a second FFT

    fuzz::Seeds::write_if_asked([](fuzz::Seeds& seeds) {
        // Same order as READERS, since one index serves both. A missing entry would be an empty
        // function, which throws when called. The graph windows are read before any file of theirs
        // has been written here, so the seed holds what such a read leaves in the record.
        const std::function<void()> writers[READERS.size()] = {
            [] { write_par_userint(); },
            [] {
                if (!write_par_network({}))
                    std::abort();
            },
            [] {
                if (!write_par_file(rx_mode_names[rx_mode].par_file, genparm_parameters()))
                    std::abort();
            },
            [] { read_wg(), save_wg(); },
            [] { read_hg_file(), write_hg_file(); },
            [] { read_pg(), save_pg(); },
        };
        for (std::size_t file = 0; file < READERS.size(); ++file) {
            writers[file]();
            seeds.add(static_cast<std::uint8_t>(file), fuzz::file_bytes(READERS[file].file()));
            remove_file(READERS[file].file());
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The modulo lets every first byte pick a reader; an input of one byte gives an empty file.
    const Reader& reader = READERS[data[0] % READERS.size()];
    fuzz::as_file(reader.file(), data + 1, size - 1);
    reader.read();
    return 0;
}
