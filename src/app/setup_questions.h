#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nivora {

/// Puts the questions of the global set-up, on the console or in the window.
class Questioner {
public:
    struct Line {
        int row; ///< in the window
        std::string text;
    };
    using Lines = std::vector<Line>;

    virtual ~Questioner() = default;

    /// The first character of the answer, in upper case.
    virtual int ask_key(Lines lines) = 0;
    /// In the window the field stands at `column` of the last line and keeps the answer within the limits.
    virtual int ask_number(Lines lines, int column, int minimum, int maximum) = 0;
    /// `ui.font_scale` has been set.
    virtual void font_chosen() {}
    /// Nobody is there to answer any more; further questions return at once.
    virtual bool abandoned() const = 0;
};

/// Asks until one of `choices` is pressed, saying again what is wanted after any other answer.
int ask_one_of(Questioner& questioner, std::string_view choices, const Questioner::Lines& lines);

/// Font, priority, processors, autostart and screen size, as far as `ui.operator_skil` allows, into `ui`.
void ask_global_parameters(Questioner& questioner);

} // namespace nivora
