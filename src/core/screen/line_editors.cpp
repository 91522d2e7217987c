/*
 * Runs entry fields as a loop that shows the text, waits for a key and edits. enter_line collects
 * text through a filter of accepted characters; enter_number collects integers and reals, with
 * their differences held in NumberRules. Both give nullopt only where the caller has allowed
 * leaving without a value, and the public functions that dereference the result at once depend on
 * that.
 */
#include "core/screen/line_editors.h"

#include "core/base/format.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"

#include <algorithm>
#include <cstdlib>

namespace nivora {

namespace {

constexpr int ERR_FIELD_WIDTH = 8;
constexpr int MAX_FIELD_WIDTH = 15;

/// The text being typed and its place on the screen.
class Field {
public:
    // A width given here makes the first show cover the whole field, so that an old value there is
    // blanked.
    Field(int column, int row, int width = 0) : column_(column), row_(row), covered_(width) {}

    void show(const char* cursor) {
        const std::string shown = text + cursor;
        // The covered width only grows: after "ab_" an erase shows "a_", still fitted to three
        // columns, so the old cursor goes.
        covered_ = std::max(covered_, static_cast<int>(shown.size()));
        text_at_cell(column_, row_, fit_text(shown, std::min(covered_, screen_last_col + 1 - column_)));
    }

    /// True when `key` was one that erases.
    bool erase(int key) {
        if (is_erase_key(key) && !text.empty())
            text.pop_back();
        // True even when the text was already empty, so that the caller does not try the key as a
        // character.
        return is_erase_key(key);
    }

    int length() const { return static_cast<int>(text.size()); }
    // An empty text and a lone "-" both count as 0.
    double value() const { return std::strtod(text.c_str(), nullptr); }

    std::string text;

private:
    int column_;
    int row_;
    int covered_; // columns that may hold something to be blanked
};

bool is_digit(int key) {
    return key >= '0' && key <= '9';
}

bool is_file_name_character(int key) {
    const int letter = key_to_upper(key);
    return (key >= '.' && key <= '9') || (letter >= 'A' && letter <= 'Z') || key == '+' || key == '-' ||
           key == ':' || key == '\\' || key == '_';
}

/// Nothing when `x_leaves` and X is pressed.
std::optional<std::string> enter_line(Field field, const char* cursor, int max_length,
                                      bool (*accepts)(int key), bool x_leaves = false) {
    for (;;) {
        field.show(cursor);
        const int key = await_key();
        // A stop gives an empty text rather than nullopt, which keeps the dereferences in
        // enter_file_name and enter_text valid.
        if (this_thread_must_stop())
            return std::string{};
        if (x_leaves && key_to_upper(key) == 'X')
            return std::nullopt;
        if (key == KEY_ENTER)
            return field.text;
        // The filters in use accept ASCII characters only, so the cast loses nothing; function
        // keys, from 256 up, are refused.
        if (!field.erase(key) && accepts(key) && field.length() < max_length)
            field.text += static_cast<char>(key);
    }
}

/// What the integer and the real field do differently.
struct NumberRules {
    bool real;
    double minimum;
    double maximum;
    bool may_keep = false; ///< X, or Enter alone, leaves without a value

    std::string text_of(double limit) const {
        return real ? format("%f", limit) : format("%d", static_cast<int>(limit));
    }
};

void type_into_number(Field& field, int key, int width, const NumberRules& rules) {
    if (key == ',' && rules.real) // the decimal point of many countries; it shows as a point
        key = '.';
    // A minus counts only as the first character. A real field takes it whatever the minimum is;
    // the limit is applied at Enter.
    if (key == '-' && field.text.empty() && (rules.real || rules.minimum < 0)) {
        field.text = "-";
        return;
    }
    if (key == '.' && rules.real) {
        // The place of the present point, or the end of the text if there is none. A second point
        // cuts off the decimals: "12.34" becomes "12.".
        const int point = static_cast<int>(std::min(field.text.find('.'), field.text.size()));
        if (point >= width)
            return;
        field.text = field.text.substr(0, point) + ".";
    } else if (is_digit(key) && field.length() < width) {
        field.text += static_cast<char>(key);
    } else {
        return;
    }

    // More digits take a value away from zero, so one that is too far out already can be put right now.
    const bool negative = field.text.starts_with('-');
    // With a minimum of -100, "-500" turns into "-100" at once. A value too near zero must wait
    // for Enter: with a minimum of 10, "5" may still become "50". A real value below a negative
    // minimum waits as well.
    if (negative && !rules.real && field.value() < rules.minimum)
        field.text = rules.text_of(rules.minimum);
    else if (!negative && field.value() > rules.maximum)
        field.text = rules.text_of(rules.maximum);
}

std::optional<double> enter_number(int column, int row, int width, const NumberRules& rules) {
    if (width < 1 || width > MAX_FIELD_WIDTH) {
        nvrerr(ERR_FIELD_WIDTH);
        return rules.minimum;
    }
    Field field(column, row, width);
    for (;;) {
        field.show("_");
        const int key = await_cmd_key();
        // In a real field the help keys go on to type_into_number, which ignores them.
        if (this_thread_must_stop() || (!rules.real && is_help_key(key)))
            return rules.minimum;
        // await_cmd_key has made the key upper case, so this covers x as well.
        if (rules.may_keep && (key == 'X' || (key == KEY_ENTER && field.text.empty())))
            return std::nullopt;
        // Enter on an empty field falls through and does nothing, so it cannot end a field that
        // needs a value.
        if (key == KEY_ENTER && !field.text.empty())
            break;
        if (!field.erase(key))
            type_into_number(field, key, width, rules);
    }
    // With limits of 10 and 200, "5" gives 10 and the field then shows "10". Text within the
    // limits stays as typed, so "0.5" is not rewritten as "0.500000".
    const double value = std::max(std::min(field.value(), rules.maximum), rules.minimum);
    if (value != field.value())
        field.text = rules.text_of(value);
    field.show("");
    return value;
}

} // namespace

std::string enter_file_name(int column, int row) {
    return *enter_line({column, row}, "", 79, is_file_name_character);
}

std::string enter_text(int column, int row) {
    return *enter_line({column, row}, "_", 78, [](int key) { return key >= ' ' && key <= 'z'; });
}

std::optional<std::string> enter_clock_time(int column, int row) {
    return enter_line(
        {column, row}, "_", 8, [](int key) { return is_digit(key) || key == '.'; }, true);
}

std::optional<std::string> enter_ip_address(int column, int row) {
    constexpr int LONGEST = 15; // 255.255.255.255
    std::optional<std::string> typed = enter_line(
        {column, row}, "_", LONGEST, [](int key) { return is_digit(key) || key == '.'; }, true);
    // The empty text that a stop produces becomes nothing here too, so the old address stays.
    return typed && !typed->empty() ? typed : std::nullopt;
}

int enter_int(int column, int row, int width, int minimum, int maximum) {
    // The factor 1.0 makes doubles of the limits, since an int variable may not be narrowed to
    // double inside braces. may_keep stays false, so there is a value to dereference.
    return static_cast<int>(*enter_number(column, row, width, {false, 1.0 * minimum, 1.0 * maximum}));
}

double enter_float(int column, int row, int width, double minimum, double maximum) {
    return *enter_number(column, row, width, {true, minimum, maximum});
}

std::optional<int> enter_int_or_keep(int column, int row, int width, int minimum, int maximum) {
    const std::optional<double> value =
        enter_number(column, row, width, {false, 1.0 * minimum, 1.0 * maximum, true});
    return value ? std::optional(static_cast<int>(*value)) : std::nullopt;
}

} // namespace nivora
