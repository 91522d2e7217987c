#pragma once

#include "core/base/little_endian.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nivora {

/// A path that leads to something other than a file or a folder: a pipe, a device, a socket.
inline constexpr int NOT_A_FILE = -1;

/// A symbolic link that another user has put in a folder that others may write, such as /tmp: not followed.
inline constexpr int FOREIGN_LINK = -2;

/// Whether a symbolic link may be followed, by the rule with which the system guards folders that everyone
/// may write: in a sticky folder that others may write, only a link of the follower's own or of the folder's
/// owner is followed; elsewhere any link is.
bool may_follow_link(unsigned link_owner, unsigned folder_owner, unsigned folder_mode, unsigned follower);

/// The file that a chain of symbolic links at `path` leads to, whether or not it is there; `path` itself when
/// it is no link. Empty for a loop of links (`error` ELOOP) and for a link that `may_follow_link` refuses
/// (FOREIGN_LINK).
std::string end_of_links(const std::string& path, int* error = nullptr);

/// An open file, closed when it goes out of scope. A failed open gives a file that tests false.
class File {
public:
    File() = default;
    static File open(const std::string& path); ///< a regular file, for reading; see `error`
    /// A new file, for writing: never one that is there already (EEXIST), nor one reached through a link at
    /// that name (EEXIST too). `mode` as for chmod, less the umask.
    static File create(const std::string& path, unsigned mode = 0666);
    /// Emptied or made, for writing, through a link if there is one (but not one that `end_of_links`
    /// refuses). Only for files of the program's own that are written anew each time, such as logs in the
    /// working directory.
    static File overwrite(const std::string& path);

    explicit operator bool() const { return stream_ != nullptr; }
    /// Why the open failed: ENOENT when there is no such file, EISDIR for a folder, NOT_A_FILE for a pipe or
    /// a device, FOREIGN_LINK, else what the system said (EACCES, EMFILE ...). 0 for an open file.
    int error() const { return error_; }

    /// Returns the bytes read: fewer than asked for at the end of the file or after an error.
    std::size_t read(std::span<std::uint8_t> bytes);
    /// From here on each read goes to the system as it is asked for, for a reader of large blocks: the
    /// stream's buffer would only copy the bytes once more, and cut every block into two reads. The file
    /// stays where it stands, and so does a mark_in_use. False, the file unchanged, when that fails.
    bool read_unbuffered();
    bool write(ByteView bytes);
    bool write(std::string_view text);
    bool flush();
    /// Flushes and waits until the disk has the data.
    bool sync();
    bool seek(std::int64_t position);
    std::int64_t position() const;
    std::int64_t size() const;
    std::int64_t modified_utc_seconds() const;
    /// Whether `path` leads to this very file, by whatever name.
    bool is_same_as(const std::string& path) const;
    /// Sets the permission bits, as chmod does.
    bool set_permissions(unsigned mode);
    /// Marks the file as in use for as long as it stays open, so that no process replaces it meanwhile
    /// (`is_in_use`). Best effort: a file system without locks marks nothing.
    void mark_in_use();
    /// False when the last data could not be written.
    bool close();

private:
    struct Closer {
        void operator()(std::FILE* stream) const { std::fclose(stream); }
    };
    explicit File(std::FILE* stream, int error = 0) : stream_(stream), error_(stream ? 0 : error) {}
    std::unique_ptr<std::FILE, Closer> stream_;
    int error_ = 0;
};

bool file_exists(const std::string& path);
/// Whether something is there under that name, a link to nowhere included.
bool name_is_taken(const std::string& path);
bool remove_file(const std::string& path);
/// The path from the root, for a path taken from the working folder; as it was where that cannot be had.
std::string whole_path(const std::string& path);

/// What the system says of an error number: "Permission denied", "Too many open files"; or of NOT_A_FILE
/// and FOREIGN_LINK.
std::string error_text(int error);

/// The first `max_bytes` of a file, or nothing when it cannot be opened. `error` (when given) tells why, as
/// `File::error` does: only ENOENT means that the file is not there.
std::optional<std::string> read_text_file(const std::string& path, std::size_t max_bytes = 1 << 26,
                                          int* error = nullptr);
std::optional<Bytes> read_binary_file(const std::string& path, std::size_t max_bytes = 1 << 28,
                                      int* error = nullptr);

/// Whether a process, this one included, holds the file at `path` open and marked as in use. A link at that
/// name is not followed.
bool is_in_use(const std::string& path);

/// What becomes of a file that is there already under the name of a new one.
enum class Existing { KEPT, REPLACED };

/// A new file written beside `target` under a name of its own, "<target>.<process>.new" (or
/// "<target>.<process>.<n>.new" when that is taken), until it takes the target's name whole. It is made new,
/// never through a link, readable by its owner only until it has its name, and marked as in use while it is
/// open, which tells others that its writer is at work. A draft that has not taken the name is removed when
/// it goes out of scope; drafts of processes that have ended are removed by `replace_file`.
class Draft {
public:
    explicit Draft(std::string target);
    ~Draft();
    Draft(const Draft&) = delete;
    Draft& operator=(const Draft&) = delete;

    explicit operator bool() const { return static_cast<bool>(file_); }
    /// Why the draft could not be made, as `File::error`.
    int error() const { return file_.error(); }
    File& file() { return file_; }
    const std::string& path() const { return path_; }

    /// Renames the draft over the target, leaving the file open. It gets the permissions of the file that it
    /// replaces, or those of a new file. With `Existing::KEPT` a file that is in use (`is_in_use`) is not
    /// replaced (EBUSY). On failure `error` (when given) holds what the system said and the draft stays.
    bool take_name(Existing in_use, int* error = nullptr);

    /// The open file, once it has taken its name.
    File release() { return std::move(file_); }

private:
    std::string target_;
    std::string path_;
    File file_;
    bool named_ = false;
};

/// How `replace_file` treats a symbolic link under the name.
enum class AtALink {
    WRITE_THROUGH, ///< the link stays, and the file it leads to is replaced or made
    REPLACE_LINK,  ///< the link itself gives way to the file, and what it led to is untouched
};

/// Writes beside `path` and renames over it, so that a kill or a full disk leaves the old file whole. The new
/// file keeps the old one's permissions; one that its owner made read-only is refused (EACCES), and so is a
/// folder (EISDIR) and a link that `end_of_links` refuses. Drafts that ended processes left beside the file
/// are removed; those of running processes are theirs, so two processes may replace one file at once, the
/// last rename winning. On failure `error` (when given) holds what the system said.
bool replace_file(const std::string& path, ByteView content, int* error = nullptr,
                  AtALink links = AtALink::WRITE_THROUGH);
bool replace_file(const std::string& path, std::string_view content, int* error = nullptr,
                  AtALink links = AtALink::WRITE_THROUGH);

/// The names in a folder, sorted.
std::vector<std::string> list_folder(const std::string& path);

enum class Folder { RECORDINGS, EME, LIBRARIES };

/// The user's folder for that purpose, ending in '/', in "nivora" under $XDG_DATA_HOME, else under
/// $HOME/.local/share, else, with no home, under the working directory. It is created when it is missing.
std::string user_folder(Folder folder);

/// The path of a file that comes with the program; one in the working directory goes first.
std::string program_data_file(const std::string& name);

/// `name` with `extension` (".wav") unless it has it, within `folder` unless it begins with '/'.
std::string make_file_path(std::string name, std::string_view extension, const std::string& folder);

} // namespace nivora
