// A WAV file as the playback opens it: the header is read, and the file must then stand inside it, as must
// the samples that it says it has.
#include "fuzz/fuzz_support.h"
#include "streams/recording/wav_reader.h"
#include "streams/recording/wav_writer.h"

using namespace nivora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Seeds::write_if_asked([](fuzz::Seeds& seeds) {
        const Provenance chunk{RAW_WITH_RCVR_CHUNK, Bytes(20, 'r')};
        const struct {
            AudioFormat format;
            Provenance provenance;
        } files[] = {{{96000, 2, 2}, {}}, {{48000, 1, 3}, chunk}, {{192000, 2, 4}, {}}, {{8000, 1, 1}, {}}};
        for (const auto& [format, provenance] : files) {
            const std::string path = fuzz::work_folder() + "/seed.wav";
            WavWriter writer(path, format, provenance, Existing::REPLACED);
            if (!writer.write(Bytes(64, 1)) || !writer.close())
                std::abort();
            seeds.add(fuzz::file_bytes(path));
        }
        Bytes listed = fuzz::file_bytes(fuzz::work_folder() + "/seed.wav"); // a chunk behind the samples
        for (const char byte : std::string_view("LIST\4\0\0\0INFO"))
            listed.push_back(static_cast<std::uint8_t>(byte));
        seeds.add(listed);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    File file = File::open(fuzz::as_file("input.wav", data, size));
    const auto header = read_wav_header(file);
    const auto* good = std::get_if<RecordingHeader>(&header);
    if (good && (file.position() < 0 || file.position() > file.size()))
        std::abort();
    // The samples that the header claims are all in the file.
    if (good && good->sample_bytes &&
        (*good->sample_bytes < 0 || file.position() + *good->sample_bytes > file.size()))
        std::abort();
    return 0;
}
