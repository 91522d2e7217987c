#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

// File and wire fields: fixed width, little-endian, at any alignment.
namespace nivora {

static_assert(std::endian::native == std::endian::little, "a big-endian port must swap bytes here");

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

template <class T>
concept WireField = std::is_arithmetic_v<T>;

/// The caller has checked that the field lies within `bytes`.
template <WireField T>
T get_le(ByteView bytes, std::size_t offset) {
    assert(offset + sizeof(T) <= bytes.size());
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

template <WireField T>
void put_le(std::span<std::uint8_t> bytes, std::size_t offset, std::type_identity_t<T> value) {
    assert(offset + sizeof(T) <= bytes.size());
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

template <WireField T>
void append_le(Bytes& bytes, std::type_identity_t<T> value) {
    bytes.resize(bytes.size() + sizeof(T));
    put_le<T>(bytes, bytes.size() - sizeof(T), value);
}

} // namespace nivora
