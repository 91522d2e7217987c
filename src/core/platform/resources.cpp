#include "core/platform/resources.h"

#include "core/base/format.h"
#include "core/platform/files.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <sys/resource.h>

namespace nivora {

namespace {

constexpr double MB = 1e6;

/// A figure of /proc/self/status or /proc/meminfo, in bytes; below 0 when it is not there.
double kilobytes_line(const std::string& path, const std::string& key) {
    // The system's files have no size of their own: read what there is.
    File file = File::open(path);
    std::string text(1 << 16, '\0');
    text.resize(file.read({reinterpret_cast<std::uint8_t*>(text.data()), text.size()}));
    const std::size_t line = ("\n" + text).find("\n" + key + ":");
    return line == std::string::npos ? -1 : 1024 * std::strtod(text.c_str() + line + key.size() + 1, nullptr);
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

std::string what_ran_out(std::size_t wanted_bytes) {
    const double wanted = static_cast<double>(wanted_bytes);
    if (const auto limit = soft_limit(RLIMIT_AS)) {
        const double in_use = kilobytes_line("/proc/self/status", "VmSize");
        if (in_use < 0 || in_use + wanted > *limit)
            return format("Out of address space: %.0f MB are in use of the %.0f MB allowed (ulimit -v), and "
                          "%.0f MB more were asked for.",
                          std::max(in_use, 0.0) / MB, *limit / MB, wanted / MB);
    }
    const double available = kilobytes_line("/proc/meminfo", "MemAvailable");
    if (available >= 0 && wanted > available)
        return format("Out of memory: %.0f MB are free, and %.0f MB were asked for.", available / MB,
                      wanted / MB);
    if (const auto processes = soft_limit(RLIMIT_NPROC))
        return format(
            "Out of memory, or of processes and threads: %.0f MB are free, and ulimit -u allows %.0f.",
            std::max(available, 0.0) / MB, *processes);
    return format("Out of memory: %.0f MB are free, and %.0f MB were asked for.",
                  std::max(available, 0.0) / MB, wanted / MB);
}

} // namespace nivora
