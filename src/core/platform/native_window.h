#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The program's one window. Everything but `wake_native_window` is for the window thread alone.
namespace nivora {

struct PixelSize {
    int width;
    int height;
};

struct WindowEvent {
    enum Kind { WAKE, EXPOSED, CLOSE, ESCAPE, KEY, POINTER_MOVED, BUTTON_DOWN, BUTTON_UP, WHEEL };
    enum Button { LEFT, MIDDLE, RIGHT };

    Kind kind;
    int code = 0; ///< a key code, a Button, or wheel notches towards the operator
    int x = 0;    ///< of the pointer; may lie outside the window
    int y = 0;
};

/// 0xRRGGBB for each palette index.
using DisplayPalette = std::array<std::uint32_t, 256>;

/// Connects to the desktop and gives its size. Should the connection to the display break later,
/// `on_loss` is called on the thread that finds it out, and that thread never returns from the display
/// library: the library would end the process under the other threads. Another thread must end it.
std::optional<PixelSize> open_desktop(void (*on_loss)());
/// Opens the window with a picture of `wanted` pixels, or smaller where a window manager's frame
/// would push it off the `desktop`. Gives the size of the picture.
std::optional<PixelSize> open_native_window(const std::string& title, PixelSize wanted, PixelSize desktop);
/// The picture that, with its `frame` (the sum of both sides), fits the desktop; its width a multiple of 4.
PixelSize client_within(PixelSize wanted, PixelSize desktop, PixelSize frame);
void close_native_window();

/// Why one of the above failed.
std::string native_window_error();

WindowEvent await_window_event();

/// Makes `await_window_event` give WAKE. From any thread.
void wake_native_window();

/// Stores the pixels of row y of the picture from column x; `show_stored_rows` puts them on the desktop.
void store_window_row(int y, int x, std::span<const std::uint8_t> pixels, const DisplayPalette& palette);
void show_stored_rows();

} // namespace nivora
