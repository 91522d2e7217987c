#pragma once

#include <functional>

// How a driver or a set-up dialogue gives up. It throws one of these, its guards close whatever was open,
// and `attempt` at the top of the thread or dialogue does the rest. None of them ever leaves this layer.
namespace nivora {

/// The program cannot go on.
struct Fatal {
    int code;
};

/// Nothing more is to be said: the user or the program called it off.
struct Abandoned {};

/// The receiver cannot be used, and `explain` draws the screen that says why.
struct Unusable {
    std::function<void()> explain;
};

inline void require(bool condition, int fatal_code) {
    if (!condition)
        throw Fatal{fatal_code};
}

/// Runs `work`, reports a Fatal, and gives the screen of an Unusable for the caller to show.
[[nodiscard]] std::function<void()> attempt(const std::function<void()>& work);

/// Throws Unusable with the screen that shows errors.nvr's text of `code`: a fault that the operator can
/// mend, so the program goes on once it has been read.
[[noreturn]] void throw_error_text(int code);

/// Throws Unusable with the library's failure screen, which is followed by `fatal_code` if there is one.
[[noreturn]] void throw_library_failure(const class BoundLibrary& library, int fatal_code = 0);

/// A library that is there for as long as this object is, or else the constructor throws.
template <class Api>
struct Loaded : Api {
    explicit Loaded(int fatal_code = 0) {
        if (!this->usable())
            throw_library_failure(*this, fatal_code);
    }
};

} // namespace nivora
