#pragma once

#include "core/base/shared.h"

#include <functional>
#include <string>

// The one entry field that a graph window can have open while the receiver runs. The window's thread opens
// it, the keyboard command thread edits it, and `serve_mouse` hands the result back to the window.
namespace nivora {

enum NumEntryKind {
    NUM_ENTRY_NONE = 0,
    NUM_ENTRY_INT = 3,
    NUM_ENTRY_TEXT = 4,
    NUM_ENTRY_FLOAT = 5,
    NUM_ENTRY_DOUBLE = 6,
};

inline Shared<NumEntryKind> num_entry_kind;

/// What was typed. A text that is no number reads as 0; the numbers are always finite.
struct EntryValue {
    std::string text;
    int as_int() const;
    float as_float() const;
    double as_double() const;
};

struct NumEntry {
    NumEntryKind kind = NUM_ENTRY_NONE;
    int width = 0; ///< characters
    std::function<void(const EntryValue&)> done;
};

/// Shows the field at pixel (x, y). Call it from a mouse action.
void open_num_entry(NumEntry entry, int x, int y);

/// Applies a key to the open field; Enter finishes it.
void edit_num_entry(int key);

/// Draws the open field again, if there is one. For a redraw that may have painted over it.
void show_num_entry();

/// Runs the finished entry's `done` and closes it; false while it is still being typed.
bool complete_num_entry();

void cancel_num_entry();

} // namespace nivora
