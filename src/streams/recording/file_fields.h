#pragma once

#include "core/platform/files.h"

#include <array>

// Reading a header field by field. Each step fails when the file has too few bytes left.
namespace nivora {

inline bool has_bytes_left(const File& file, std::int64_t count) {
    return count >= 0 && count <= file.size() - file.position();
}

template <WireField T>
bool read_field(File& file, T& value) {
    std::array<std::uint8_t, sizeof(T)> bytes{};
    if (file.read(bytes) != bytes.size())
        return false;
    value = get_le<T>(bytes, 0);
    return true;
}

/// Replaces `bytes` by the next `count` of the file. A false count allocates nothing.
inline bool read_bytes(File& file, Bytes& bytes, std::int64_t count) {
    if (!has_bytes_left(file, count))
        return false;
    bytes.resize(static_cast<std::size_t>(count));
    return bytes.empty() || file.read(bytes) == bytes.size();
}

inline bool skip_bytes(File& file, std::int64_t count) {
    return has_bytes_left(file, count) && file.seek(file.position() + count);
}

} // namespace nivora
