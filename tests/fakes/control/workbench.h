#pragma once

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>

// The stand-ins are worked through files in the working directory, so that a test in another process can do
// it too. What they are told goes to hardware.log, each line behind its time on the monotonic clock.
namespace workbench {

/// "unplugged", "key_down", "short_reports"
inline bool is_set(const char* flag) {
    return access(flag, F_OK) == 0;
}

/// The working directory, which stands for the bench that the devices lie on.
inline std::string folder() {
    char path[4096];
    return getcwd(path, sizeof path) ? path : "";
}

/// True once after the file "glitch" has been made.
inline bool glitch() {
    return unlink("glitch") == 0;
}

[[gnu::format(printf, 1, 2)]] inline void log(const char* pattern, ...) {
    std::FILE* const file = std::fopen("hardware.log", "a");
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(file, "%ld.%09ld ", now.tv_sec, now.tv_nsec);
    va_list arguments;
    va_start(arguments, pattern);
    std::vfprintf(file, pattern, arguments);
    va_end(arguments);
    std::fputc('\n', file);
    std::fclose(file);
}

} // namespace workbench
