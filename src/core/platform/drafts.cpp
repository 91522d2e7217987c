#include "core/platform/files.h"

#include "core/base/format.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Drafts that take the name of the file they replace, and the marks of files in use.
namespace nivora {

namespace {

namespace fs = std::filesystem;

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

ByteView bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

void File::mark_in_use() {
    struct flock lock = whole_file_lock(F_RDLCK);
    if (stream_)
        fcntl(fileno(stream_.get()), F_OFD_SETLK, &lock);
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
    errno = 0;
    // The data and the permissions reach the disk before the file takes the name, and the new name before
    // the caller goes on, so that a kill or a power cut leaves the old file or the new one whole.
    fault = 0;
    if (!file_)
        fault = EBADF;
    else if (!file_.set_permissions(replacing ? old.st_mode & 07777 : 0666 & ~process_umask()) ||
             !file_.sync())
        fault = errno != 0 ? errno : EIO;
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
    const std::string target = links == AtALink::WRITE_THROUGH ? end_of_links(path, &fault) : path;
    if (target.empty())
        return false;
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

} // namespace nivora
