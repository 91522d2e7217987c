#include "core/memory/shortage.h"

#include "core/platform/resources.h"

#include <array>
#include <mutex>

namespace nivora {

namespace {

std::mutex note_lock;
std::array<char, 256> shortage{}; // a fixed array: it is written when nothing more can be allocated

} // namespace

void note_shortage(std::size_t wanted_bytes) {
    std::array<char, 256> text{};
    what_ran_out(wanted_bytes, text);
    const std::lock_guard lock(note_lock);
    if (shortage[0] == '\0')
        shortage = text;
}

std::string shortage_note() {
    const std::lock_guard lock(note_lock);
    return shortage.data();
}

std::string take_shortage() {
    const std::lock_guard lock(note_lock);
    const std::string text = shortage.data();
    shortage[0] = '\0';
    return text;
}

} // namespace nivora
