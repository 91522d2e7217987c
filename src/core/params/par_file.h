#pragma once

#include "core/base/shared.h"

#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Parameter files are lines of "key [value]" in a fixed order. A record's field table drives reading,
// checking and writing:
//
//     constexpr Field<Example> example_fields[] = {
//         {"avgnum", &Example::avgnum, {.min = 1, .max = 999}},
//         {"check", &Example::check, {.exactly = EXAMPLE_CHECK_VALUE}},
//     };
//     const auto parameters = bind_fields(example, example_fields);
//     if (!read_par_file(path, parameters) || !within_limits(parameters))
//         example = {};
namespace nivora {

struct Limits {
    double min = std::numeric_limits<double>::lowest();
    double max = std::numeric_limits<double>::max();
    std::optional<int> exactly; ///< a format number: it is what gets written, whatever the field holds
};

/// One line of a file, tied to the variable that holds its value.
struct Parameter {
    const char* key;
    std::variant<int*, float*, double*, Shared<int>*, Shared<float>*, Shared<double>*> variable;
    Limits limits;
};

using Parameters = std::span<const Parameter>;

/// One line of a file, as a member of a record.
template <class Record>
struct Field {
    const char* key;
    std::variant<int Record::*, float Record::*, double Record::*, Shared<int> Record::*,
                 Shared<float> Record::*, Shared<double> Record::*>
        member;
    Limits limits;
};

template <class Record>
using Fields = std::span<const Field<std::type_identity_t<Record>>>;

template <class Record>
std::vector<Parameter> bind_fields(Record& record, Fields<Record> fields) {
    std::vector<Parameter> parameters;
    for (const auto& field : fields)
        std::visit(
            [&](auto member) {
                parameters.push_back({field.key, &(record.*member), field.limits});
            },
            field.member);
    return parameters;
}

inline constexpr std::size_t PAR_FILE_MAX_BYTES = 4094;

struct ParFileResult {
    enum Fault { NONE, MISSING, TOO_LARGE, PREMATURE_END, BAD_LINE, UNREADABLE };
    Fault fault = NONE;
    int line = 0;  ///< index of the parameter that is missing or wrong
    int error = 0; ///< what the system said of a file that is there but cannot be read

    explicit operator bool() const { return fault == NONE; }
};

// The variables change only when every line could be read. Limits are not looked at. A value must fill its
// brackets: "[2000junk]", "[2000.5]" for a whole number, or a missing "]" make the line wrong.
ParFileResult parse_parameters(std::string_view text, Parameters parameters);
struct LineFault {
    enum Kind { NONE, MISSING, WRONG, OUTSIDE_LIMITS };
    int index = 0; ///< of the parameter
    Kind kind = NONE;
};

// For a file that parse_parameters refuses: each parameter whose line is found by its key, in any order, with
// a value that fills its brackets and is within its limits takes that value. The others keep theirs, and are
// listed in the order of the parameters.
std::vector<LineFault> salvage_parameters(std::string_view text, Parameters parameters);

// MISSING only for a file that is not there: one that cannot be read (a folder, no permission, no
// descriptor left) is UNREADABLE, and is held: it is not replaced by defaults in this run.
ParFileResult read_par_file(const std::string& path, Parameters parameters);

/// The first parameter that is outside its limits, or null.
const Parameter* first_outside_limits(Parameters parameters);

inline bool within_limits(Parameters parameters) {
    return first_outside_limits(parameters) == nullptr;
}

void clamp_to_limits(Parameters parameters);

double value_of(const Parameter& parameter);

/// "key [value]"
std::string parameter_line(const Parameter& parameter);

/// The note to the operator that ends every parameter file.
std::string par_file_trailer();

/// The file and what is wrong with it, for the screen: "par_ssb_wg: line 7 (fixed gain) is wrong".
std::string par_file_fault(const std::string& path, const ParFileResult& result, Parameters parameters);

/// Writes `heading`, the lines and the trailer. On failure the old file is left as it was, and `error` (when
/// given) holds what the system said; EPERM for a held file.
[[nodiscard]] bool write_par_file(const std::string& path, Parameters parameters, std::string heading = {},
                                  int* error = nullptr);

/// Why a file was not saved, on two lines for the screen, from the `error` of `write_par_file` or
/// `replace_file`: the file's name and the system's reason. `purpose` ends "Make it writable to save ...".
std::string write_refusal(const std::string& path, int error, std::string_view purpose);

/// A fault of a file that the program read, kept until the screen can show it. Any thread.
void note_file_fault(std::string text);
/// The faults noted since the last call, oldest first.
std::vector<std::string> take_file_faults();

/// A file that was found but could not be read is left alone for the rest of the run: nothing is saved over
/// it, since the defaults in use are not what it holds. Any thread.
void hold_file(const std::string& path);
bool file_is_held(const std::string& path);

} // namespace nivora
