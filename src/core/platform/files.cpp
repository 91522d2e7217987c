#include "core/platform/files.h"

#include "core/base/format.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

/// Without a home (a service, a cron job, `env -i`), the working directory takes its place: the folders are
/// then made where the operator chose to work, never under the root of the file system.
std::string data_home() {
    if (const std::string chosen = environment("XDG_DATA_HOME"); chosen.starts_with('/'))
        return chosen;
    if (const std::string home = environment("HOME"); home.starts_with('/'))
        return home + "/.local/share";
    std::error_code error;
    const fs::path working = fs::current_path(error);
    return error ? "." : working.string();
}

} // namespace

bool may_follow_link(unsigned link_owner, unsigned folder_owner, unsigned folder_mode, unsigned follower) {
    const bool open_to_all = (folder_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !open_to_all || link_owner == follower || link_owner == folder_owner;
}

std::string end_of_links(const std::string& path, int* error) {
    constexpr int MOST_LINKS = 40; // as the system follows
    int ignored = 0;
    int& fault = error ? *error : ignored;
    fs::path at(path);
    for (int links = 0; links <= MOST_LINKS; ++links) {
        struct stat link = {};
        if (lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return at.string();
        // The system guards the links that it follows itself; this one the program follows, so it asks the
        // same of it.
        const fs::path folder = at.parent_path().empty() ? fs::path(".") : at.parent_path();
        struct stat holder = {};
        if (stat(folder.c_str(), &holder) == 0 &&
            !may_follow_link(link.st_uid, holder.st_uid, holder.st_mode, geteuid())) {
            fault = FOREIGN_LINK;
            return {};
        }
        std::error_code failed;
        const fs::path next = fs::read_symlink(at, failed);
        if (failed)
            return at.string();
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    fault = ELOOP;
    return {};
}

File File::open(const std::string& path) {
    // Without waiting: a named pipe or a device in place of the file must not hold the program.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return File(nullptr, errno);
    struct stat status = {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return File(nullptr, S_ISDIR(status.st_mode) ? EISDIR : NOT_A_FILE);
    }
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    std::FILE* stream = fdopen(descriptor, "rb");
    const int error = errno;
    if (!stream)
        ::close(descriptor);
    return File(stream, error);
}

File File::create(const std::string& path, unsigned mode) {
    // Readable as well, so that the file can be marked as in use.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor < 0)
        return File(nullptr, errno);
    std::FILE* stream = fdopen(descriptor, "wb");
    const int error = errno;
    if (!stream)
        ::close(descriptor);
    return File(stream, error);
}

File File::overwrite(const std::string& path) {
    int error = 0;
    const std::string target = end_of_links(path, &error);
    if (target.empty())
        return File(nullptr, error);
    // The end of the links as they were looked at: one that has been put there since is not followed.
    const int descriptor =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return File(nullptr, errno);
    std::FILE* stream = fdopen(descriptor, "wb");
    error = errno;
    if (!stream)
        ::close(descriptor);
    return File(stream, error);
}

std::size_t File::read(std::span<std::uint8_t> bytes) {
    return stream_ && !bytes.empty() ? std::fread(bytes.data(), 1, bytes.size(), stream_.get()) : 0;
}

bool File::read_unbuffered() {
    if (!stream_)
        return false;
    const std::int64_t at = position();
    // A stream's buffering is chosen before its first use, so a new stream takes over the open file, whose
    // locks stay with it.
    const int descriptor = fcntl(fileno(stream_.get()), F_DUPFD_CLOEXEC, 0);
    std::FILE* stream = descriptor < 0 ? nullptr : fdopen(descriptor, "rb");
    if (!stream || std::setvbuf(stream, nullptr, _IONBF, 0) != 0) {
        if (stream)
            std::fclose(stream);
        else if (descriptor >= 0)
            ::close(descriptor);
        return false;
    }
    stream_.reset(stream);
    return seek(at);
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

bool File::set_permissions(unsigned mode) {
    return stream_ && fchmod(fileno(stream_.get()), mode) == 0;
}

bool File::close() {
    return stream_ && std::fclose(stream_.release()) == 0;
}

bool file_exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

bool name_is_taken(const std::string& path) {
    struct stat status = {};
    return lstat(path.c_str(), &status) == 0;
}

bool remove_file(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

std::string whole_path(const std::string& path) {
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    return error ? path : whole.lexically_normal().string();
}

std::string error_text(int error) {
    if (error == FOREIGN_LINK)
        return "A link of another user, in a folder that others may write";
    return error == NOT_A_FILE ? "Not a regular file" : std::strerror(error);
}

std::optional<Bytes> read_binary_file(const std::string& path, std::size_t max_bytes, int* error) {
    File file = File::open(path);
    if (error)
        *error = file.error();
    if (!file)
        return std::nullopt;
    Bytes content(std::min<std::size_t>(file.size(), max_bytes));
    content.resize(file.read(content));
    return content;
}

std::optional<std::string> read_text_file(const std::string& path, std::size_t max_bytes, int* error) {
    const auto content = read_binary_file(path, max_bytes, error);
    return content ? std::optional(std::string(content->begin(), content->end())) : std::nullopt;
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
