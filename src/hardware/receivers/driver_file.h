#pragma once

#include "core/params/par_file.h"
#include "hardware/receivers/failure.h"

// The parameter files of the receivers. A record names its `file` and ties its fields to keys in `lines()`.
namespace nivora {

using Lines = std::vector<Parameter>;

inline constexpr Limits ZERO_OR_ONE{.min = 0, .max = 1};
inline constexpr Limits FREQ_ADJUST_LIMITS{.min = -30000, .max = 30000}; ///< units of 10 ppb
inline constexpr Limits CLOCK_SHIFT_LIMITS{.min = -10000, .max = 10000}; ///< Hz

/// For the input thread: anything amiss with the file is fatal.
template <class Record>
Record read_parms(int fatal_code, Record parms = {}) {
    const Lines lines = parms.lines();
    require(read_par_file(parms.file, lines) && within_limits(lines), fatal_code);
    return parms;
}

/// For a set-up that starts from the old settings: those of the file if it is sound, else `defaults`.
template <class Record>
Record read_parms_or(Record defaults) {
    Record parms = defaults;
    const Lines lines = parms.lines();
    return read_par_file(parms.file, lines) && within_limits(lines) ? parms : defaults;
}

/// For the display, which overlooks the format number. Gives 0, -1 for a missing file, -2 for one that is
/// too large, or the number of the first bad line.
int read_for_display(const char* file, const Lines& lines);

template <class Record>
void write_parms(Record parms, int fatal_code) {
    require(write_par_file(parms.file, parms.lines()), fatal_code);
}

/// For the set-ups to which an unwritable file is not fatal: says so and abandons the dialogue.
void write_or_give_up(const char* file, const Lines& lines);

template <class Record>
void write_parms_or_give_up(Record parms) {
    write_or_give_up(parms.file, parms.lines());
}

enum class Logged { NO, YES };

/// One line of a display of parameters.
void show_parms_line(int row, const std::string& text, Logged logged = Logged::YES);

} // namespace nivora
