// The files that name recordings: the lists adwav and adfile, read line by line and split into the recording
// and its parameter file; and the first line of such a parameter file, which says how to play it. The first
// byte of an input picks which, and for the first line also whether the recording is a WAV file. A first line
// whose corrections do not fill their brackets is refused.
#include "app/parameters/recording_settings.h"
#include "fuzz/fuzz_support.h"
#include "streams/recording/recording_list.h"

using namespace nivora;

namespace {

void read_list(std::string_view text) {
    for (const std::string& line : list_lines(text)) {
        if (line.empty() || line.find_first_of("\r\n") != std::string::npos)
            std::abort(); // a line is never blank and never holds a line end
        split_list_line(line);
    }
}

void read_heading(std::string_view text, bool wav) {
    bool refused = false;
    const auto settings = parse_settings_line(text, wav, &refused);
    if (refused && settings)
        std::abort();
    if (!settings)
        return;
    // The corrections that were taken filled their brackets: "[2000junk 0]" is refused.
    const std::string_view line = text.substr(0, text.find('\n'));
    if (const std::size_t open = line.find('['); open != std::string_view::npos) {
        const std::size_t close = line.find(']', open);
        if (close == std::string_view::npos ||
            line.substr(open + 1, close - open - 1).find_first_not_of(" \t+-0123456789") !=
                std::string_view::npos)
            std::abort();
    }
    // What the program writes back it must read as the same settings.
    if (parse_settings_line(settings_line(*settings, wav), wav) != settings)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Seeds::write_if_asked([](fuzz::Seeds& seeds) {
        seeds.add(0, "/rec/a.wav par_a\n  /rec/b.raw\r\n\n/rec/c.wav\tpar_c extra\n");
        const RecordingSettings settings{.mode = RX_MODE_SSB,
                                         .repeat = true,
                                         .recording_iq = true,
                                         .centre_corr_ppb = -1200,
                                         .rate_corr_ppb = 35};
        seeds.add(1, settings_line(settings, false) + "more lines\n");
        seeds.add(2, settings_line(settings, true));
        seeds.add(2, "D011 note [2000junk 0]\n");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text = fuzz::as_text(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: read_list(text); break;
    case 1: read_heading(text, false); break;
    default: read_heading(text, true); break;
    }
    return 0;
}
