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
    enum Fault { NONE, MISSING, TOO_LARGE, PREMATURE_END, BAD_LINE };
    Fault fault = NONE;
    int line = 0; ///< index of the parameter that is missing or wrong

    explicit operator bool() const { return fault == NONE; }
};

// The variables change only when every line could be read. Limits are not looked at.
ParFileResult parse_parameters(std::string_view text, Parameters parameters);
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

/// Writes `heading`, the lines and the trailer. On failure the old file is left as it was.
[[nodiscard]] bool write_par_file(const std::string& path, Parameters parameters, std::string heading = {});

} // namespace nivora
