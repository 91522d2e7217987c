#include "core/platform/files.h"

#include "core/base/format.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nivora {

namespace {

namespace fs = std::filesystem;

struct stat status_of(std::FILE* stream) {
    struct stat status = {};
    fstat(fileno(stream), &status);
    return status;
}

ByteView bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string data_home() {
    const std::string chosen = environment("XDG_DATA_HOME");
    return chosen.starts_with('/') ? chosen : environment("HOME") + "/.local/share";
}

/// Best effort: a file system that cannot sync a folder has nothing to lose by it.
void sync_folder_of(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        fsync(descriptor);
        ::close(descriptor);
    }
}

} // namespace

File File::open(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) ? File(std::fopen(path.c_str(), "rbe")) : File();
}

File File::create(const std::string& path) {
    return File(std::fopen(path.c_str(), "wbe"));
}

std::size_t File::read(std::span<std::uint8_t> bytes) {
    return stream_ && !bytes.empty() ? std::fread(bytes.data(), 1, bytes.size(), stream_.get()) : 0;
}

bool File::write(ByteView bytes) {
    return stream_ && (bytes.empty() || std::fwrite(bytes.data(), bytes.size(), 1, stream_.get()) == 1);
}

bool File::write(std::string_view text) {
    return write(bytes_of(text));
}

bool File::flush() {
    return stream_ && std::fflush(stream_.get()) == 0;
}

bool File::sync() {
    return flush() && fsync(fileno(stream_.get())) == 0;
}

bool File::seek(std::int64_t position) {
    return stream_ && fseeko(stream_.get(), position, SEEK_SET) == 0;
}

std::int64_t File::position() const {
    return stream_ ? ftello(stream_.get()) : 0;
}

std::int64_t File::size() const {
    return stream_ ? status_of(stream_.get()).st_size : 0;
}

std::int64_t File::modified_utc_seconds() const {
    return stream_ ? status_of(stream_.get()).st_mtime : 0;
}

bool File::is_same_as(const std::string& path) const {
    struct stat other = {};
    if (!stream_ || stat(path.c_str(), &other) != 0)
        return false;
    const struct stat own = status_of(stream_.get());
    return own.st_dev == other.st_dev && own.st_ino == other.st_ino;
}

bool File::close() {
    return stream_ && std::fclose(stream_.release()) == 0;
}

bool file_exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

bool remove_file(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

std::optional<Bytes> read_binary_file(const std::string& path, std::size_t max_bytes) {
    File file = File::open(path);
    if (!file)
        return std::nullopt;
    Bytes content(std::min<std::size_t>(file.size(), max_bytes));
    content.resize(file.read(content));
    return content;
}

std::optional<std::string> read_text_file(const std::string& path, std::size_t max_bytes) {
    const auto content = read_binary_file(path, max_bytes);
    return content ? std::optional(std::string(content->begin(), content->end())) : std::nullopt;
}

bool replace_file(const std::string& path, ByteView content) {
    // A symbolic link stays one: what it points to is replaced.
    std::error_code error;
    const fs::path linked = fs::is_symlink(path, error) ? fs::canonical(path, error) : fs::path();
    const std::string target = fs::is_regular_file(linked, error) ? linked.string() : path;

    // The draft reaches the disk before it takes the name, and the new name before the caller goes on, so
    // that a kill or a power cut leaves the old file or the new one, never an empty or a short one.
    const std::string draft = format("%s.%d.new", target.c_str(), gettid());
    File file = File::create(draft);
    if (file.write(content) && file.sync() && file.close() &&
        std::rename(draft.c_str(), target.c_str()) == 0) {
        sync_folder_of(target);
        return true;
    }
    remove_file(draft);
    return false;
}

bool replace_file(const std::string& path, std::string_view content) {
    return replace_file(path, bytes_of(content));
}

std::vector<std::string> list_folder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error))
        names.push_back(entry->path().filename());
    std::ranges::sort(names);
    return names;
}

std::string user_folder(Folder folder) {
    constexpr const char* names[] = {"recordings", "eme", "lib"};
    const std::string path = data_home() + "/nivora/" + names[static_cast<int>(folder)] + "/";
    std::error_code ignored; // whoever uses the folder reports the file that it cannot have
    fs::create_directories(path, ignored);
    return path;
}

std::string program_data_file(const std::string& name) {
    std::error_code error;
    const fs::path program_folder = fs::read_symlink("/proc/self/exe", error).parent_path();
    for (const fs::path& folder :
         {fs::path(), program_folder / "share/nivora", program_folder / "../share/nivora"})
        if (file_exists(folder / name))
            return folder / name;
    return name;
}

std::string make_file_path(std::string name, std::string_view extension, const std::string& folder) {
    if (name.size() <= extension.size() || !name.ends_with(extension))
        name += extension;
    return name.starts_with('/') ? name : folder + name;
}

} // namespace nivora
