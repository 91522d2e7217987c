// A WAV file as the playback opens it: the header is read, and the file must then stand inside it.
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
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    File file = File::open(fuzz::as_file("input.wav", data, size));
    const auto header = read_wav_header(file);
    if (std::holds_alternative<RecordingHeader>(header) &&
        (file.position() < 0 || file.position() > file.size()))
        std::abort();
    return 0;
}
