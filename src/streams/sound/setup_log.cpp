#include "streams/sound/setup_log.h"

#include "core/platform/files.h"
#include "core/threads/kill.h"

namespace nivora {
namespace {

constexpr int ERR_SETUP_LOG = 1016;

File log_file; // used by the Sys thread only

} // namespace

SetupLog::SetupLog(const char* file_name) {
    log_file = File::overwrite(file_name);
    if (!log_file)
        nvrerr(ERR_SETUP_LOG);
}

SetupLog::~SetupLog() {
    log_file = {};
}

SetupLog::operator bool() const {
    return static_cast<bool>(log_file);
}

void setup_log(std::string_view text) {
    // Flushed at once: the log is of most use when a driver has brought the program down.
    if (log_file && log_file.write(text))
        log_file.flush();
}

} // namespace nivora
