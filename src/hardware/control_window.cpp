/*
 * Lays out the small control windows and turns clicks in them into actions. Positions in text
 * cells are converted to pixels from the window's top left corner, so everything moves with the
 * window and scales with the font. Arrows and switches share one wrapper that pauses the screen
 * and checks for network input, while number fields open an entry first and redraw the window once
 * a value is in.
 */
#include "hardware/control_window.h"

#include "core/base/format.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int COLUMNS = 60;
constexpr double ROWS = 4.8;

// The network test is made at each click, not when the control is added, so the window need not be
// rebuilt when the input changes.
std::function<void()> unless_remote(std::function<void()> action) {
    return [action = std::move(action)] {
        const ScreenPause pause;
        if (!net_receives())
            action();
    };
}

std::string grouped(long number) {
    std::string digits = std::to_string(number);
    // Works from the right, so the places still to come are not shifted by commas already
    // inserted: 1234567 becomes 1234,567 and then 1,234,567.
    for (auto at = std::ssize(digits) - 3; at > 0; at -= 3)
        digits.insert(at, ",");
    return digits;
}

} // namespace

void ControlWindow::set_default_place() {
    rect_.xleft = COLUMNS * text_width;
    rect_.ytop = text_height * (screen_last_row - 4);
}

void ControlWindow::open_for_run() {
    // The corner is brought onto the screen first, because right and bottom edges are derived from
    // it.
    rect_.xleft = std::clamp(rect_.xleft, 0, screen_width);
    rect_.ytop = std::clamp(rect_.ytop, 0, screen_height);
    rect_.xright = rect_.xleft + min_size().width;
    rect_.ybottom = rect_.ytop + min_size().height;
    if (rx_mode < RX_MODE_TXTEST)
        open();
}

WindowSize ControlWindow::min_size() const {
    // The fraction of a pixel is dropped: with a text height of 16, 4.8 rows are 76 pixels.
    return {COLUMNS * text_width, static_cast<int>(ROWS * text_height)};
}

int ControlWindow::x_at(double columns) const {
    return rect_.xleft + static_cast<int>(columns * text_width);
}

int ControlWindow::y_at(double rows) const {
    return rect_.ytop + static_cast<int>(rows * text_height);
}

void ControlWindow::text_at(double columns, double rows, std::string_view text, Colour colour) const {
    text_at_pixel(x_at(columns), y_at(rows), text, colour);
}

void ControlWindow::draw_dividers() const {
    nvr_hline(rect_.xleft, y_at(1.3), rect_.xright, GREY);
    nvr_line(x_at(30.5), y_at(1.3), x_at(30.5), rect_.ybottom, GREY);
}

Button ControlWindow::line_area(double from_column, double to_column, int line) const {
    return {x_at(from_column), x_at(to_column), y_at(line + 0.5), y_at(line + 1.4)};
}

void ControlWindow::add_arrow(double columns, int line, char glyph, std::function<void()> action) {
    const int y = rect_.ybottom - (7 - 2 * line) * text_height / 2 - 3;
    add_letter_button(x_at(columns) + 2, y, glyph, NO_HELP, unless_remote(std::move(action)));
}

void ControlWindow::add_switch(double from_column, double to_column, int line, std::function<void()> action) {
    add_control(
        {.area = line_area(from_column, to_column, line), .action = unless_remote(std::move(action))});
}

void ControlWindow::add_entry(double column, int width, int line, std::function<void(int)> take) {
    const auto done = [this, take = std::move(take)](const EntryValue& value) {
        const ScreenPause pause;
        take(value.as_int());
        make();
    };
    const auto open_field = [=, this] {
        open_num_entry({NUM_ENTRY_INT, width, done}, x_at(column), y_at(line + 0.5));
    };
    // At least four columns can be clicked, however narrow the number: width 2 at column 10 gives
    // 9.5 to 14.
    add_control({.area = line_area(column - 0.5, column + std::max(width, 4), line), .action = open_field});
}

const char* ControlWindow::mode_name() {
    constexpr std::array names{"WCW", "NCW", "HSMS", "SSB", "FM ", "AM ", "QRSS"};
    // Modes past the end of the table have no name here and give an empty string.
    return rx_mode < std::ssize(names) ? names[rx_mode] : "";
}

std::string format_freq_29(const std::string& label, long hz) {
    const int room = 29 - static_cast<int>(label.size());
    std::string value = grouped(hz) + " Hz";
    // Falls back to whole kHz, dropping the rest. After a label of 16 characters there is room for
    // 13: "100,000,000 Hz" needs 14, so "100,000 kHz" is used, padded on the left.
    if (std::ssize(value) > room)
        value = grouped(hz / 1000) + " kHz";
    return label + format("%*s", room, value.c_str());
}

} // namespace nivora
