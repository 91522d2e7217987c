#pragma once

#include "core/base/little_endian.h"
#include "core/platform/files.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

// What the fuzz targets share: the bytes of an input as a file in a folder of their own.
namespace nivora::fuzz {

/// An empty folder, made once and made the working directory, for the files that the parsers read.
inline const std::string& work_folder() {
    static const std::string* const path = [] { // never destroyed, for it is removed at exit
        std::string pattern = std::filesystem::temp_directory_path() / "nivora-fuzz-XXXXXX";
        const auto* made = new std::string(mkdtemp(pattern.data()));
        std::filesystem::current_path(*made);
        std::atexit([] { std::filesystem::remove_all(work_folder()); });
        return made;
    }();
    return *path;
}

/// Writes the input as `name` in the work folder and gives its path.
inline std::string as_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = work_folder() + "/" + name;
    File file = File::overwrite(path);
    if (!file || !file.write(ByteView(data, size)) || !file.close())
        std::abort();
    return path;
}

/// Where a target writes its first inputs, made with the program's own writers, when NIVORA_FUZZ_SEEDS names
/// a folder. scripts/soak asks for them when it starts a corpus.
class Seeds {
public:
    void add(ByteView bytes) {
        const std::string path = folder_ + "/seed-" + std::to_string(count_++);
        if (!replace_file(path, bytes))
            std::abort();
    }
    void add(std::uint8_t pick, ByteView bytes) {
        Bytes picked{pick};
        picked.insert(picked.end(), bytes.begin(), bytes.end());
        add(picked);
    }
    void add(std::uint8_t pick, std::string_view text) {
        add(pick, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }

    /// Runs `make` if seeds are asked for.
    template <class Make>
    static void write_if_asked(Make make) {
        if (const char* folder = std::getenv("NIVORA_FUZZ_SEEDS")) {
            Seeds seeds;
            seeds.folder_ = folder;
            std::filesystem::create_directories(folder);
            make(seeds);
        }
    }

private:
    std::string folder_;
    int count_ = 0;
};

inline Bytes file_bytes(const std::string& path) {
    auto bytes = read_binary_file(path);
    if (!bytes)
        std::abort();
    return *bytes;
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace nivora::fuzz
