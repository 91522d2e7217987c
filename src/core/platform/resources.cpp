#include "core/platform/resources.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace nivora {

namespace {

constexpr double MB = 1e6;

/// A figure in kB of a file such as /proc/self/status or /proc/meminfo, in bytes; below 0 when it is not
/// there. Read into the stack: the heap may be what has run out.
double kilobytes_line(const char* path, const char* key) {
    char text[8192] = {};
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    std::size_t length = 0;
    for (ssize_t got = 1; got > 0 && length < sizeof text - 1; length += static_cast<std::size_t>(got))
        if ((got = ::read(descriptor, text + length, sizeof text - 1 - length)) < 0)
            break;
    ::close(descriptor);
    const std::size_t key_length = std::strlen(key);
    for (const char* line = text; *line != '\0';) {
        if (std::strncmp(line, key, key_length) == 0 && line[key_length] == ':')
            return 1024 * std::strtod(line + key_length + 1, nullptr);
        const char* end = std::strchr(line, '\n');
        line = end ? end + 1 : line + std::strlen(line);
    }
    return -1;
}

/// The soft limit, or nothing when there is none.
std::optional<double> soft_limit(int resource) {
    rlimit limit = {};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return static_cast<double>(limit.rlim_cur);
}

} // namespace

std::size_t thread_stack_bytes() {
    constexpr double USUAL_STACK = 8 << 20; // what the C library takes without a limit
    const double stack = soft_limit(RLIMIT_STACK).value_or(USUAL_STACK);
    return static_cast<std::size_t>(stack > 0 ? stack : USUAL_STACK);
}

void what_ran_out(std::size_t wanted_bytes, std::span<char> text) {
    if (text.empty())
        return;
    // An allocation of a size not known may have wanted a thread's own heap, for which the C library
    // reserves 64 MB of address space.
    constexpr double THREAD_HEAP = 64 << 20;
    const double wanted = static_cast<double>(wanted_bytes);
    char asked[64] = "";
    if (wanted_bytes > 0)
        std::snprintf(asked, sizeof asked, ", and %.0f MB more were asked for", wanted / MB);
    if (const auto limit = soft_limit(RLIMIT_AS)) {
        const double in_use = kilobytes_line("/proc/self/status", "VmSize");
        if (in_use < 0 || in_use + (wanted_bytes > 0 ? wanted : THREAD_HEAP) > *limit) {
            std::snprintf(text.data(), text.size(),
                          "Out of address space: %.0f MB are in use of the %.0f MB allowed (ulimit -v)%s.",
                          std::max(in_use, 0.0) / MB, *limit / MB, asked);
            return;
        }
    }
    const double available = std::max(kilobytes_line("/proc/meminfo", "MemAvailable"), 0.0);
    const auto processes = soft_limit(RLIMIT_NPROC);
    if (wanted_bytes > 0 && wanted <= available && processes) // a thread, then
        std::snprintf(
            text.data(), text.size(),
            "Out of memory, or of processes and threads: %.0f MB are free, and ulimit -u allows %.0f.",
            available / MB, *processes);
    else
        std::snprintf(text.data(), text.size(), "Out of memory: %.0f MB are free%s.", available / MB, asked);
}

} // namespace nivora
