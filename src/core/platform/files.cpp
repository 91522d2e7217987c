#include "core/platform/files.h"

#include "core/base/format.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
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

constexpr int MOST_DRAFT_NAMES = 1000;

/// Read without changing it: umask() would race with threads that create files meanwhile.
unsigned process_umask() {
    constexpr unsigned USUAL_UMASK = 022;
    File status = File::open("/proc/self/status");
    std::string text(4096, '\0');
    text.resize(status.read({reinterpret_cast<std::uint8_t*>(text.data()), text.size()}));
    const std::size_t line = text.find("\nUmask:");
    return line == text.npos ? USUAL_UMASK : std::strtoul(text.c_str() + line + 7, nullptr, 8) & 0777;
}

/// The whole file, as a lock of the kind that each open of a file holds apart from every other open of it.
struct flock whole_file_lock(short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

/// Whether the regular file at `path` is marked as in use; nothing when that cannot be told.
std::optional<bool> in_use_state(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status = {};
    struct flock lock = whole_file_lock(F_WRLCK);
    std::optional<bool> state;
    if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
        fcntl(descriptor, F_OFD_GETLK, &lock) == 0)
        state = lock.l_type != F_UNLCK;
    ::close(descriptor);
    return state;
}

bool is_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == text.npos;
}

/// "<process>" or "<process>.<n>", the part of a draft's name between the target's name and ".new": a draft
/// of a process that has ended, which nobody holds in use. A process of another user is taken as running.
bool is_abandoned_draft(const std::string& path, std::string_view owner) {
    const std::size_t dot = owner.find('.');
    const std::string_view process = owner.substr(0, dot);
    if (!is_digits(process) || (dot != owner.npos && !is_digits(owner.substr(dot + 1))))
        return false;
    long id = 0;
    if (std::from_chars(process.data(), process.data() + process.size(), id).ec != std::errc() || id <= 0 ||
        id == getpid() || ::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH)
        return false;
    struct stat status = {};
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && in_use_state(path) == false;
}

/// Drafts of `target` that a kill left behind.
void remove_abandoned_drafts(const std::string& target) {
    const fs::path path(target);
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string start = path.filename().string() + ".";
    constexpr std::string_view end = ".new";
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), last; !error && entry != last; entry.increment(error)) {
        const std::string name = entry->path().filename();
        if (name.size() > start.size() + end.size() && name.starts_with(start) && name.ends_with(end) &&
            is_abandoned_draft(entry->path(), std::string_view(name).substr(
                                                  start.size(), name.size() - start.size() - end.size())))
            remove_file(entry->path());
    }
}

/// The file that a chain of symbolic links at `path` leads to, whether or not it is there; `path` itself when
/// it is no link. Nothing for a loop of links.
std::optional<std::string> end_of_links(const std::string& path) {
    constexpr int MOST_LINKS = 40; // as the system follows
    fs::path at(path);
    for (int links = 0; links <= MOST_LINKS; ++links) {
        std::error_code error;
        if (!fs::is_symlink(at, error))
            return at.string();
        const fs::path next = fs::read_symlink(at, error);
        if (error)
            return at.string();
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return std::nullopt;
}

} // namespace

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
    std::FILE* stream = std::fopen(path.c_str(), "wbe");
    return File(stream, errno);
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

bool File::set_permissions(unsigned mode) {
    return stream_ && fchmod(fileno(stream_.get()), mode) == 0;
}

void File::mark_in_use() {
    struct flock lock = whole_file_lock(F_RDLCK);
    if (stream_)
        fcntl(fileno(stream_.get()), F_OFD_SETLK, &lock);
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

bool is_in_use(const std::string& path) {
    return in_use_state(path).value_or(false);
}

Draft::Draft(std::string target) : target_(std::move(target)) {
    for (int taken = 0; taken < MOST_DRAFT_NAMES; ++taken) {
        path_ = taken == 0 ? format("%s.%ld.new", target_.c_str(), static_cast<long>(getpid()))
                           : format("%s.%ld.%d.new", target_.c_str(), static_cast<long>(getpid()), taken);
        file_ = File::create(path_, 0600);
        if (file_ || file_.error() != EEXIST)
            break;
    }
    if (file_)
        file_.mark_in_use();
    else
        path_.clear();
}

Draft::~Draft() {
    if (path_.empty() || named_)
        return;
    file_ = {};
    remove_file(path_);
}

bool Draft::take_name(Existing in_use, int* error) {
    int ignored = 0;
    int& fault = error ? *error : ignored;
    struct stat old = {};
    const bool replacing = lstat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // The data and the permissions reach the disk before the file takes the name, and the new name before
    // the caller goes on, so that a kill or a power cut leaves the old file or the new one whole.
    fault = 0;
    if (!file_)
        fault = EBADF;
    else if (!file_.set_permissions(replacing ? old.st_mode & 07777 : 0666 & ~process_umask()) ||
             !file_.sync())
        fault = errno;
    else if (in_use == Existing::KEPT && is_in_use(target_))
        fault = EBUSY;
    else if (std::rename(path_.c_str(), target_.c_str()) != 0)
        fault = errno;
    if (fault != 0)
        return false;
    named_ = true;
    sync_folder_of(target_);
    return true;
}

bool replace_file(const std::string& path, ByteView content, int* error, AtALink links) {
    int ignored = 0;
    int& fault = error ? *error : ignored;
    const std::optional<std::string> resolved =
        links == AtALink::WRITE_THROUGH ? end_of_links(path) : std::optional(path);
    if (!resolved) {
        fault = ELOOP;
        return false;
    }
    const std::string& target = *resolved;
    remove_abandoned_drafts(target);
    struct stat old = {};
    if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && (old.st_mode & S_IWUSR) == 0) {
        fault = EACCES; // its owner has made it read-only, which holds for us too, whoever we are
        return false;
    }
    Draft draft(target);
    if (!draft) {
        fault = draft.error();
        return false;
    }
    errno = 0;
    if (!draft.file().write(content)) {
        fault = errno ? errno : EIO;
        return false;
    }
    if (!draft.take_name(Existing::REPLACED, &fault))
        return false;
    draft.release().close(); // after the sync, nothing is left to fail
    fault = 0;
    return true;
}

bool replace_file(const std::string& path, std::string_view content, int* error, AtALink links) {
    return replace_file(path, bytes_of(content), error, links);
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
