#include "core/memory/shortage.h"

#include "core/platform/resources.h"

#include <mutex>
#include <utility>

namespace nivora {

namespace {

std::mutex note_lock;
std::string shortage;

} // namespace

void note_shortage(std::size_t wanted_bytes) {
    std::string text = what_ran_out(wanted_bytes);
    const std::lock_guard lock(note_lock);
    if (shortage.empty())
        shortage = std::move(text);
}

std::string shortage_note() {
    const std::lock_guard lock(note_lock);
    return shortage;
}

std::string take_shortage() {
    const std::lock_guard lock(note_lock);
    return std::exchange(shortage, {});
}

} // namespace nivora
