#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace nivora {

/// The arrays of one processing stage, taken as one zeroed allocation with a guard pattern before each
/// array and after the last. Register the arrays, allocate, and free the whole when the mode run ends:
///
///     block.add_memalloc(1, spectrum, fft1_size);
///     if (!block.memalloc())
///         mode_result = RESULT_OUT_OF_MEMORY;
class MemoryBlock {
public:
    explicit constexpr MemoryBlock(const char* name) : name_(name) {}
    ~MemoryBlock() { release_storage(); }
    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;

    /// Registers `array` for `count` elements, 64-byte aligned, with `room` more elements before its first.
    /// `id` names it in a report of damage. The span must stay where it is until the block is freed.
    template <class T>
    void add_memalloc(int id, std::span<T>& array, std::int64_t count, std::int64_t room = 0) {
        static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= 16);
        const auto point = [](void* span, std::byte* start, std::size_t bytes) {
            *static_cast<std::span<T>*>(span) = {reinterpret_cast<T*>(start), bytes / sizeof(T)};
        };
        add({id, &array, point}, count, room, sizeof(T));
    }

    /// Allocates and points every registered span at its array. Returns the size in bytes, or 0 when the
    /// memory is not to be had, a count is negative, or the block would reach 4 GiB.
    std::size_t memalloc();

    /// A damaged guard is reported on the console and is a fatal error. `call_number` tells the callers
    /// apart.
    void memcheck(int call_number) const;

    /// Frees the memory, empties the registered spans and forgets them. Does nothing for an empty block.
    void chk_free();

    bool allocated() const { return storage_ != nullptr; }
    std::size_t bytes() const { return bytes_; }

private:
    struct mem_entry {
        int id;
        void* span;
        void (*point)(void* span, std::byte* start, std::size_t bytes);
        std::size_t bytes = 0;
        std::size_t room = 0;
    };

    void add(mem_entry entry, std::int64_t count, std::int64_t room, std::size_t element_bytes);
    void release_storage();

    const char* name_;
    std::vector<mem_entry> entries_;
    bool refused_ = false;
    std::byte* storage_ = nullptr;
    std::size_t bytes_ = 0;
};

} // namespace nivora
