#include "streams/recording/new_recording.h"

#include "streams/recording/playback.h"

#include <cerrno>

namespace nivora {
namespace {

int last_error() {
    return errno != 0 ? errno : EIO;
}

} // namespace

File begin_recording(const std::string& path, ByteView heading, Existing existing, int& error) {
    if (is_being_played(path)) {
        error = EBUSY;
        return {};
    }
    if (existing == Existing::REPLACED) {
        Draft draft(path);
        error = draft.error();
        errno = 0;
        if (draft && !(draft.file().write(heading) && draft.file().flush()))
            error = last_error();
        if (error != 0 || !draft.take_name(Existing::KEPT, &error))
            return {};
        return draft.release();
    }
    File file = File::create(path);
    error = file.error();
    if (!file)
        return {};
    file.mark_in_use();
    errno = 0;
    if (file.write(heading) && file.flush())
        return file;
    error = last_error();
    if (file.is_same_as(path))
        remove_file(path);
    return {};
}

} // namespace nivora
