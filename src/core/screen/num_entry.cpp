/*
 * Keeps the one open field behind field_mutex and takes it from opening through typing to its
 * result. num_entry_kind is set when the field opens and goes back to NUM_ENTRY_NONE at Enter,
 * before complete_num_entry has run `done`. That function takes the finished field out and calls
 * `done` without the lock.
 */
#include "core/screen/num_entry.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace nivora {

namespace {

struct OpenField {
    NumEntry entry;
    int x = 0;
    int y = 0;
    std::string text;
    bool finished = false;

    bool contains(char character) const { return text.find(character) != std::string::npos; }

    bool accepts(int key) const {
        if (entry.kind == NUM_ENTRY_TEXT)
            return key >= ' ' && key < KEY_UP;
        if ((key >= '0' && key <= '9') || (key == '-' && text.empty()))
            return true;
        if (entry.kind == NUM_ENTRY_INT)
            return false;
        // A point and an E are taken once each, and a minus also right after the E: "1.5E-3" can
        // be typed, "1.5.2" cannot.
        return key == '.' || key == 'E' ? !contains(static_cast<char>(key))
                                        : key == '-' && text.ends_with('E');
    }

    /// Once the field is full, each key replaces its last character. A comma is the decimal point, which is
    /// what it shows, so that "7,05" does not become 705.
    void type(int key) {
        if (key == ',' && (entry.kind == NUM_ENTRY_FLOAT || entry.kind == NUM_ENTRY_DOUBLE))
            key = '.';
        if (is_erase_key(key) && !text.empty())
            text.pop_back();
        else if (!is_erase_key(key) && accepts(key))
            text = text.substr(0, entry.width - 1) + static_cast<char>(key);
    }
};

std::mutex field_mutex;
OpenField field;

} // namespace

int EntryValue::as_int() const {
    // Read as long long, so that a number too large for int reaches saturate whole.
    return saturate(std::strtoll(text.c_str(), nullptr, 10));
}

double EntryValue::as_double() const {
    const double value = std::strtod(text.c_str(), nullptr);
    // The limit is float's, not double's, so that as_float can convert any result: "1E99" becomes
    // about 3.4e38. strtod also reads "nan" and "inf", which a text field lets through.
    constexpr double largest = std::numeric_limits<float>::max();
    return std::isnan(value) ? 0 : std::clamp(value, -largest, largest);
}

float EntryValue::as_float() const {
    return static_cast<float>(as_double());
}

void show_num_entry() {
    const std::lock_guard lock(field_mutex);
    if (field.entry.kind != NUM_ENTRY_NONE && !field.finished)
        text_at_pixel(field.x, field.y, fit_text(field.text + GLYPH_BLOCK, field.entry.width), WHITE);
}

void open_num_entry(NumEntry entry, int x, int y) {
    const ScreenPause pause;
    {
        const std::lock_guard lock(field_mutex);
        num_entry_kind = entry.kind;
        // Replaces a field that is still open; its `done` is then never called.
        field = {std::move(entry), x, y};
    }
    // show_num_entry takes field_mutex itself, and the mutex is not recursive, so the block above
    // must have released it.
    show_num_entry();
}

void edit_num_entry(int key) {
    const ScreenPause pause;
    {
        const std::lock_guard lock(field_mutex);
        if (field.entry.kind == NUM_ENTRY_NONE || field.finished)
            return;
        field.finished = key == KEY_ENTER;
        if (field.finished)
            num_entry_kind = NUM_ENTRY_NONE; // the next key is a command again
        else
            field.type(key);
    }
    show_num_entry();
}

bool complete_num_entry() {
    std::unique_lock lock(field_mutex);
    if (field.entry.kind != NUM_ENTRY_NONE && !field.finished)
        return false;
    // The field is emptied and the lock released before `done` runs, because `done` may call
    // open_num_entry, which locks and fills the same field.
    const OpenField finished = std::exchange(field, {});
    lock.unlock();
    if (finished.entry.done)
        finished.entry.done({finished.text});
    return num_entry_kind == NUM_ENTRY_NONE; // unless that has opened another
}

void cancel_num_entry() {
    const std::lock_guard lock(field_mutex);
    field = {};
    num_entry_kind = NUM_ENTRY_NONE;
}

} // namespace nivora
