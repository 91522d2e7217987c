/*
 * Lays out a stage's arrays in one zeroed allocation and later checks the guards around them.
 * Registration only records sizes; memalloc adds them up, allocates, then walks the entries to
 * write the guards and point the spans. memcheck repeats that walk to find the guards again, so
 * the entries must not change in between.
 */
#include "core/memory/memory_block.h"
#include "core/memory/shortage.h"

#include "core/threads/kill.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#endif

namespace nivora {

namespace {

constexpr int ERR_MEMORY_GUARD = 1240;
constexpr std::size_t GUARD_BYTES = 64;
constexpr std::size_t ALIGNMENT = 16;
constexpr std::size_t CACHE_LINE = 64;
// With overcommitted memory a larger request would succeed, and the process be killed when it is used.
constexpr std::int64_t MAX_BLOCK_BYTES = std::int64_t{1} << 32;

static_assert(alignof(std::max_align_t) >= ALIGNMENT);

constexpr std::size_t aligned(std::size_t bytes) {
    return (bytes + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
}

/// An array starts on a cache line, so that no vector load straddles two.
std::byte* array_behind(std::byte* guard, std::size_t room) {
    std::byte* const earliest = guard + GUARD_BYTES + room;
    // The negated unsigned address, modulo 64, is the distance to the next cache line: 80 gives
    // 48, hence 128. With calloc's 16-byte alignment and sizes rounded to 16 it never exceeds 48,
    // which fits the CACHE_LINE that memalloc adds per array.
    return earliest + -reinterpret_cast<std::uintptr_t>(earliest) % CACHE_LINE;
}

/// Under the address sanitizer, touching a guard is caught on the spot, reads included.
void write_guard(std::byte* guard) {
    for (std::size_t i = 0; i < GUARD_BYTES; ++i)
        guard[i] = static_cast<std::byte>(i);
#ifdef __SANITIZE_ADDRESS__
    ASAN_POISON_MEMORY_REGION(guard, GUARD_BYTES);
#endif
}

// Reads guards that write_guard has poisoned, so the sanitizer must be off here.
[[gnu::no_sanitize_address]] bool guard_is_whole(const std::byte* guard, int id, int call_number) {
    bool whole = true;
    for (int i = 0; i < static_cast<int>(GUARD_BYTES); ++i) {
        const int found = static_cast<int>(guard[i]);
        if (found == i)
            continue;
        std::fprintf(stderr, "\nMEMORY ERROR mm=%d[%d]  data is%d (%d)  Call no %d", id, i, found, i,
                     call_number);
        whole = false;
    }
    return whole;
}

} // namespace

void MemoryBlock::add(mem_entry entry, std::int64_t count, std::int64_t room, std::size_t element_bytes) {
    // A refusal is only remembered; memalloc then fails for the whole block.
    if (count < 0 || room < 0 || count >= MAX_BLOCK_BYTES || room >= MAX_BLOCK_BYTES) {
        refused_ = true;
        return;
    }
    entry.bytes = count * element_bytes;
    entry.room = aligned(room * element_bytes);
    entries_.push_back(entry);
}

std::size_t MemoryBlock::memalloc() {
    release_storage();
    std::size_t total = ALIGNMENT + GUARD_BYTES;
    for (const mem_entry& entry : entries_)
        total += GUARD_BYTES + CACHE_LINE + entry.room + aligned(entry.bytes);
    if (!refused_ && total < MAX_BLOCK_BYTES && nvrerr_code == 0)
        storage_ = static_cast<std::byte*>(std::calloc(total, 1));
    if (!storage_) {
        // Only a failed calloc counts as a shortage, not a refused count, an oversized total or an
        // earlier error.
        if (!refused_ && total < MAX_BLOCK_BYTES && nvrerr_code == 0)
            note_shortage(total);
        // This also drops the registrations, so another attempt must add the arrays again.
        chk_free();
        return 0;
    }

    std::byte* next = storage_;
    for (const mem_entry& entry : entries_) {
        write_guard(next);
        next = array_behind(next, entry.room);
        entry.point(entry.span, next, entry.bytes);
        next += aligned(entry.bytes);
    }
    write_guard(next);
    return bytes_ = total;
}

void MemoryBlock::memcheck(int call_number) const {
    if (!storage_ || entries_.empty())
        return;
    bool whole = true;
    std::byte* guard = storage_;
    for (const mem_entry& entry : entries_) {
        // The id is that of the array after the guard, though an overrun of the array before it
        // does the same damage.
        whole &= guard_is_whole(guard, entry.id, call_number);
        guard = array_behind(guard, entry.room) + aligned(entry.bytes);
    }
    // The call stands before `whole` so that the last guard is checked even when an earlier one is
    // damaged.
    if (guard_is_whole(guard, entries_.back().id, call_number) && whole)
        return;
    std::fprintf(stderr, "\nError in %s\n", name_);
    nvrerr(ERR_MEMORY_GUARD);
}

void MemoryBlock::chk_free() {
    for (const mem_entry& entry : entries_)
        entry.point(entry.span, nullptr, 0);
    entries_.clear();
    refused_ = false;
    release_storage();
}

void MemoryBlock::release_storage() {
    // The pointer is cleared as it is freed, so a repeated call does nothing. Spans are left
    // untouched; chk_free empties them first.
    std::free(std::exchange(storage_, nullptr));
    bytes_ = 0;
}

} // namespace nivora
