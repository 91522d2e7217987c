// The files of the EME folder: the four call lists that are imported, the dx-data file built from them, and
// own_info. The first byte of an input picks the file; the rest is its text.
#include "core/base/format.h"
#include "displays/eme/call_import.h"
#include "displays/eme/eme_files.h"
#include "fuzz/fuzz_support.h"

#include <cstdlib>

using namespace nivora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Seeds::write_if_asked([](fuzz::Seeds& seeds) {
        std::string eme_dta;
        for (const auto& [call, position] :
             {std::pair{"QX2EE(club)", "50.0N 10.0E"}, {"QX4DL", "10.5s 179W"}})
            eme_dta += fit_text(fit_text(call, 166) + position, 276) + "\r\n";
        const std::string lists[] = {
            "QX9ZZ\r\nQX1AB\r\n\r\nQX1\r\n",
            eme_dta,
            "QX2EE,52.7N,10E,x\r\nQX5SK,45.5S,12.25E,x\r\nQX6,0,0,x\r\n",
            "// comment\r\nQX1AB,JO65,x\r\nQX5SK,,blank locator\r\nQX7,ZZ99,x\r\n",
        };
        CallImport all;
        for (std::uint8_t list = 0; list < 4; ++list) {
            seeds.add(list, lists[list]);
            if (all.read(CallImport::SOURCES[list], lists[list]))
                std::abort();
        }
        const std::string own_info = format("%s [1]\n%s [0]\n%s [59.5]\n%s [-18.25]\n", OWN_STATION_KEYS[0],
                                            OWN_STATION_KEYS[1], OWN_STATION_KEYS[2], OWN_STATION_KEYS[3]);
        seeds.add(4, own_info);
        seeds.add(5, own_info);
        seeds.add(6, dx_data_text(all.database()));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text = fuzz::as_text(data + 1, size - 1);
    const int pick = data[0] % 8;
    if (pick < 4) {
        CallImport lists;
        if (lists.read(CallImport::SOURCES[pick], text))
            return 0;
        // What the import builds, the program must be able to load again.
        const CallDatabase calls = lists.database();
        if (!parse_dx_data(dx_data_text(calls)))
            std::abort();
    } else if (pick < 6) {
        parse_own_info(text, pick == 5);
    } else if (const auto calls = parse_dx_data(text)) {
        find_calls(*calls, normalise_call_pattern(text.substr(0, 12)), 20);
    }
    return 0;
}
