/*
 * Builds a row of buttons from a moving edge x_: letter, toggle, integer and decimal each fill in
 * a Control and hand it to add, which works out its area, moves x_ on and appends it to the
 * caller's vector. Labels are kept as functions, so a button's text follows the setting it shows.
 */
#include "displays/baseband/button_row.h"

#include "core/base/format.h"
#include "core/params/bg.h"
#include "core/screen/text.h"

namespace nivora {

int ButtonRow::height() {
    return text_height + 2;
}

void ButtonRow::add(int characters, Control control, LabelSource label) {
    constexpr int FRAME_AND_MARGIN = 4;
    constexpr int GAP = 2;
    const int width = characters * text_width + FRAME_AND_MARGIN;
    // x_ is the next button's left edge going rightwards and its right edge going leftwards. With
    // text_width 8, two characters make a width of 20: leftwards from 300 the button spans 280 to
    // 300 and x_ becomes 278.
    const int left = direction_ == RIGHTWARDS ? x_ : x_ - width;
    control.area = {left, left + width, y_, y_ + height()};
    x_ += direction_ * (width + GAP);
    const bool on_waterfall = y_ > bg.ytop + text_height && y_ < bg.yborder;
    buttons_.push_back({std::move(control), std::move(label), on_waterfall});
}

void ButtonRow::letter(char letter, int help, std::function<void()> action) {
    toggle(
        1, help, [letter] { return Label{{letter}}; }, std::move(action));
}

void ButtonRow::toggle(int characters, int help, LabelSource label, std::function<void()> action) {
    add(characters, {.help = help, .action = std::move(action)}, std::move(label));
}

void ButtonRow::integer(int characters, int digits, int help, LabelSource label,
                        std::function<void(int)> entered) {
    const auto done = [entered = std::move(entered)](const EntryValue& value) { entered(value.as_int()); };
    add(characters, {.help = help, .entry = {NUM_ENTRY_INT, digits, done}}, std::move(label));
}

void ButtonRow::decimal(int characters, int help, Shared<float>& value, std::function<void()> changed) {
    // The button keeps a reference to value, which must outlive it. The value is stored first, so
    // that changed() already sees it.
    const auto done = [&value, changed = std::move(changed)](const EntryValue& entered) {
        value = entered.as_float();
        changed();
    };
    add(characters, {.help = help, .entry = {NUM_ENTRY_FLOAT, characters, done}},
        [&value, characters] { return Label{format("%f", value.load()).substr(0, characters)}; });
}

ButtonRow::LabelSource shows(const char* pattern, const Shared<int>& value) {
    return [pattern, &value] { return Label{format(pattern, value.load())}; };
}

Label switch_label(bool on, std::string text) {
    return on ? Label{std::move(text), OLIVE} : Label{"Off", BLUE};
}

} // namespace nivora
