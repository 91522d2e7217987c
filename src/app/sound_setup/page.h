#pragma once

#include "core/screen/colours.h"
#include "core/screen/help.h"

#include <initializer_list>
#include <optional>
#include <string_view>

namespace nivora {

/// A text screen that is written from the top down. A question gives nothing, or the lowest answer,
/// once the program is being stopped.
class Page {
public:
    /// Goes on with the screen as it is.
    explicit Page(int first_row, int left_column = 0) : row(first_row), column(left_column) {}
    static Page cleared(int first_row = 0, int left_column = 0);

    int row;
    int column;

    void skip(int rows = 1) { row += rows; }
    /// Writes a line and moves down. The log has no part in it.
    void say(std::string_view text, Colour colour = GREY);
    void say_lines(std::initializer_list<std::string_view> lines, Colour colour = GREY);
    /// A line that goes into the set-up log as well.
    void record(std::string_view text, Colour colour = GREY);

    /// Waits for the operator at the foot of a list that has filled the screen, and starts a new one.
    void make_room();
    /// Returns the key.
    int press_any_key();

    int ask_int(std::string_view prompt, int digits, int minimum, int maximum);
    /// Asks until the answer is one of the two.
    int ask_either(std::string_view prompt, int first, int second);
    /// Waits for one of `keys`. Gives nothing after showing `help`, which wipes the screen.
    std::optional<char> ask_key(std::string_view prompt, std::string_view keys, int help = NO_HELP,
                                std::string_view help_hint = "F1 for info/help");
    /// The same for Y or N, asked again on a clean screen after the help.
    bool ask_yes_no(std::string_view prompt, int help = NO_HELP,
                    std::string_view help_hint = "F1 for info/help");
};

} // namespace nivora
