#pragma once

#include "displays/baseband/bg_controls.h"

namespace nivora {

/// Lays buttons side by side, from the left or from the right.
class ButtonRow {
public:
    enum Direction { LEFTWARDS = -1, RIGHTWARDS = 1 };
    using LabelSource = std::function<Label()>;

    ButtonRow(std::vector<BasebandButton>& buttons, int x, int y, Direction direction)
        : buttons_(buttons), x_(x), y_(y), direction_(direction) {}

    static int height();

    void letter(char letter, int help, std::function<void()> action);
    void toggle(int characters, int help, LabelSource label, std::function<void()> action);
    /// A field that shows `characters` and takes a whole number of `digits`.
    void integer(int characters, int digits, int help, LabelSource label, std::function<void(int)> entered);
    void decimal(int characters, int help, Shared<float>& value, std::function<void()> changed);

    /// Gives the button added last an action for the right button.
    void on_right_click(std::function<void()> action) {
        buttons_.back().control.right_action = std::move(action);
    }

    /// Where the next button would begin.
    int x() const { return x_; }

private:
    void add(int characters, Control control, LabelSource label);

    std::vector<BasebandButton>& buttons_;
    int x_;
    int y_;
    Direction direction_;
};

/// A label that shows a setting in the printf format `pattern`.
ButtonRow::LabelSource shows(const char* pattern, const Shared<int>& value);

/// A switch's label: "Off", or else `text`.
Label switch_label(bool on, std::string text);

} // namespace nivora
