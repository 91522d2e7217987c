// A raw recording as the playback opens it: its header, with the corrections that it carries.
#include "fuzz/fuzz_support.h"
#include "streams/correction_framing.h"
#include "streams/recording/raw_format.h"

using namespace nivora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Seeds::write_if_asked([](fuzz::Seeds& seeds) {
        RecordingHeader header{.start_time = 1.8e9, .center_freq_mhz = 144.1, .direction = 1};
        header.format = {.mode = IQ_DATA, .rf_channels = 1, .ad_channels = 2, .rate = 96000};
        seeds.add(raw_header_bytes(header));
        header.provenance = {RAW_WITH_AUXI_CHUNK, Bytes(12, 'a')};
        header.iqcorr_block = frame_correction({1, IQ_DATA, 96000, 1, IQCORR_MAGIC}, Bytes(32));
        header.filtercorr_block = frame_correction({3, 8, 0, IQ_DATA, 0, 96000, 1, 0}, Bytes(8 * 3 * 4));
        seeds.add(raw_header_bytes(header));
        Bytes oldest = raw_header_bytes(header);
        oldest.erase(oldest.begin(), oldest.begin() + 4 + 4 + 12 + 8 + 8 + 4); // begins with the input mode
        seeds.add(oldest);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    File file = File::open(fuzz::as_file("input.raw", data, size));
    const auto read = read_raw_header(file);
    if (const auto* header = std::get_if<RecordingHeader>(&read)) {
        if (file.position() < 0 || file.position() > file.size())
            std::abort();
        raw_header_bytes(*header); // what a recording made from this one would begin with
    }
    return 0;
}
