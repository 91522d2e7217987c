/*
 * Hands keys from the thread that stores them to the one that reads them, through a ring under a
 * mutex and the EV_KEYBOARD event. The waiting readers go through next_key_or, which records the
 * key in nvr_inkey; normalize_key then works on that variable, not on the ring, so it must follow
 * a read.
 */
#include "core/screen/keyboard.h"

#include "core/base/scope_exit.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/num_entry.h"
#include "core/screen/screen_dump.h"
#include "core/threads/slots.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace nivora {

namespace {

constexpr int KEY_RING_SIZE = 64;
constexpr int KEYS_AHEAD = KEY_RING_SIZE - 1; ///< keys typed ahead at the most; more are dropped

// A driver's own screen may read keys beside the keyboard command thread. The positions count keys and
// never wrap.
std::mutex key_ring_mutex;
std::array<int, KEY_RING_SIZE> key_ring;
std::int64_t key_ring_write = 0;
std::int64_t key_ring_read = 0;

int make_current(int key) {
    nvr_inkey = key;
    return key;
}

} // namespace

int take_stored_key() {
    const std::lock_guard lock(key_ring_mutex);
    if (key_ring_read == key_ring_write)
        return KEY_NONE;
    // Position 64 falls on slot 0 again. Equal positions mean an empty ring, and the limit in
    // nvr_store_key keeps the writer from overrunning unread keys.
    return key_ring[key_ring_read++ % KEY_RING_SIZE];
}

void nvr_store_key(int key) {
    const std::lock_guard lock(key_ring_mutex);
    if (key == KEY_NONE || key_ring_write - key_ring_read == KEYS_AHEAD)
        return;
    key_ring[key_ring_write++ % KEY_RING_SIZE] = key == '\r' ? KEY_ENTER : key;
    nvr_set_event(EV_KEYBOARD);
}

int poll_key() {
    // After a kill this leaves the ring alone, so flush_keys ends at once.
    return make_current(kill_all_flag ? KEY_NONE : take_stored_key());
}

namespace {

int next_key_or(bool (*other_work)()) {
    ++key_waiters;
    const ScopeExit done([] { --key_waiters; });
    // Other work goes before a waiting key, which then stays in the ring for the next reader. An
    // event that brought no key just leads to another round.
    for (; !this_thread_must_stop() && !other_work(); nvr_await_event(EV_KEYBOARD))
        if (const int key = take_stored_key())
            return make_current(key);
    return make_current(KEY_NONE);
}

} // namespace

int next_key() {
    return next_key_or([] { return false; });
}

int await_key() {
    nvr_refresh_screen();
    return next_key();
}

int await_upper_key() {
    return make_current(key_to_upper(await_key()));
}

int await_cmd_key() {
    await_key();
    return normalize_key();
}

int await_cmd_key_or(bool (*other_work)()) {
    nvr_refresh_screen();
    return next_key_or(other_work) == KEY_NONE ? KEY_NONE : normalize_key();
}

void flush_keys() {
    while (poll_key() != KEY_NONE) {
    }
}

int flush_await_key() {
    flush_keys();
    return await_key();
}

int normalize_key() {
    const int key = key_to_upper(nvr_inkey);
    // While text is being entered in a mode run, G is a letter to type.
    if (key != 'G' || (mode_run_active && num_entry_kind == NUM_ENTRY_TEXT))
        return make_current(key);
    save_gif_screen();
    return make_current(mode_run_active ? KEY_NONE : key);
}

} // namespace nivora
