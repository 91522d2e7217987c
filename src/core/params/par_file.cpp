/*
 * Turns lines of "key [value]" into int, float or double variables and back, and keeps a record of
 * files that went wrong. Strict reading runs from read_par_file into parse_parameters, which
 * checks the whole text before it assigns; limits are a separate step through
 * first_outside_limits. salvage_parameters is the lenient way, line by line, and applies the
 * limits itself. Writing joins the lines in table order and refuses a path that hold_file has
 * marked, so a failed read must come before the write to protect a file. One mutex guards both the
 * fault list and the held paths.
 */
#include "core/params/par_file.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/platform/files.h"
#include "core/version.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <set>

namespace nivora {

namespace {

// Used only inside decltype, so no body is needed. For a Shared<int>* the overload below is the
// more specialised one and gives int, where this one would give Shared<int>.
template <class T>
T plain_type_of(T*);
template <class T>
T plain_type_of(Shared<T>*);

/// Calls `action` with the parameter's variable and a zero of the number type that it holds.
template <class Action>
auto with_variable(const Parameter& parameter, Action action) {
    return std::visit([&](auto* variable) { return action(*variable, decltype(plain_type_of(variable)){}); },
                      parameter.variable);
}

// An int goes through saturate because a plain cast of a double beyond the range of int is
// undefined behaviour.
void assign(const Parameter& parameter, double value) {
    with_variable(parameter, [&]<class T>(auto& variable, T) {
        if constexpr (std::is_same_v<T, int>)
            variable = saturate(value);
        else
            variable = static_cast<T>(value);
    });
}

/// The number between the brackets, which `text` begins after, if it fits the parameter's type whole.
std::optional<double> parse_number(std::string_view text, const Parameter& parameter) {
    // from_chars accepts neither leading blanks nor a plus sign, so they go first. If nothing else
    // is left, the view becomes empty and from_chars reports an error.
    text.remove_prefix(std::min(text.find_first_not_of(" \t+"), text.size()));
    return with_variable(parameter, [&](auto&, auto number) -> std::optional<double> {
        // Reading in the variable's own type makes the type's range part of the check: 3000000000
        // fails for an int and 1e39 for a float. For an int, "2000.5]" stops after 2000 and the
        // test below then meets "." instead of the bracket.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc{})
            return std::nullopt;
        const std::string_view rest = text.substr(end - text.data());
        const std::size_t closing = rest.find_first_not_of(" \t");
        if (closing == rest.npos || rest[closing] != ']')
            return std::nullopt;
        // from_chars takes "inf" and "nan" as valid floating-point text; they are refused here.
        return std::isfinite(static_cast<double>(number)) ? std::optional<double>(number) : std::nullopt;
    });
}

// An exact number acts as a range of one value, so min and max are ignored when it is set.
double lowest(const Limits& limits) {
    return limits.exactly ? *limits.exactly : limits.min;
}

double highest(const Limits& limits) {
    return limits.exactly ? *limits.exactly : limits.max;
}

std::mutex file_notes_lock;
std::vector<std::string> file_faults;
std::set<std::string> held_files; // by their whole paths

} // namespace

// A text is dropped only while the same one still waits. Once take_file_faults has emptied the
// list, it can be noted again.
void note_file_fault(std::string text) {
    const std::scoped_lock lock(file_notes_lock);
    if (std::ranges::find(file_faults, text) == file_faults.end())
        file_faults.push_back(std::move(text));
}

std::vector<std::string> take_file_faults() {
    const std::scoped_lock lock(file_notes_lock);
    return std::exchange(file_faults, {});
}

void hold_file(const std::string& path) {
    const std::scoped_lock lock(file_notes_lock);
    // The whole path is the key here and in file_is_held, so that a relative and an absolute
    // spelling meet in the same entry.
    held_files.insert(whole_path(path));
}

bool file_is_held(const std::string& path) {
    const std::scoped_lock lock(file_notes_lock);
    return held_files.contains(whole_path(path));
}

ParFileResult parse_parameters(std::string_view text, Parameters parameters) {
    if (text.size() > PAR_FILE_MAX_BYTES)
        return {ParFileResult::TOO_LARGE};

    std::vector<double> values;
    for (const Parameter& parameter : parameters) {
        const int index = static_cast<int>(values.size());
        // Blank lines between parameters are skipped, as is the line end that the previous round
        // left at the front of the text.
        const std::size_t start = text.find_first_not_of(" \r\n");
        if (start == text.npos)
            return {ParFileResult::PREMATURE_END, index};
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end - start);
        // The search starts behind the key, so a bracket within the key is not taken for the
        // value's. A line shorter than the key gives npos.
        const std::size_t bracket = line.find('[', std::string_view(parameter.key).size());
        // The last parameter's line needs its line end too: without one the file may have been cut
        // off in the middle.
        if (end == text.npos || !line.starts_with(parameter.key) || bracket == line.npos)
            return {ParFileResult::BAD_LINE, index};
        const auto value = parse_number(line.substr(bracket + 1), parameter);
        if (!value)
            return {ParFileResult::BAD_LINE, index};
        values.push_back(*value);
        text.remove_prefix(end);
    }
    // Reached only when each parameter has its value, so the two indexes match. Whatever follows
    // the last parameter, such as the trailer, is not looked at, though it counts towards the size
    // limit.
    for (std::size_t i = 0; i < values.size(); ++i)
        assign(parameters[i], values[i]);
    return {};
}

ParFileResult read_par_file(const std::string& path, Parameters parameters) {
    int error = 0;
    const auto text = read_text_file(path, PAR_FILE_MAX_BYTES + 1, &error);
    if (text)
        return parse_parameters(*text, parameters);
    // A file that is not there is not held, so defaults may be saved under its name.
    if (error == ENOENT)
        return {ParFileResult::MISSING};
    hold_file(path); // whoever read it runs on defaults, which must not take the place of what it holds
    return {ParFileResult::UNREADABLE, 0, error};
}

std::vector<LineFault> salvage_parameters(std::string_view text, Parameters parameters) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        // Without a further line end the rest of the text is the last line, so here, unlike in
        // parse_parameters, an unfinished last line still counts.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // A line serves one parameter only. If two parameters share a key, the second takes the next
    // line that has it.
    std::vector<bool> taken(lines.size());
    std::vector<LineFault> faults;
    for (std::size_t index = 0; index < parameters.size(); ++index) {
        const Parameter& parameter = parameters[index];
        const std::string_view key = parameter.key;
        LineFault fault{static_cast<int>(index), LineFault::MISSING};
        // The first free line with the key decides, even if its value is bad; a later line with
        // the same key is not tried.
        for (std::size_t line_no = 0; line_no < lines.size() && fault.kind == LineFault::MISSING; ++line_no) {
            std::string_view line = lines[line_no];
            line.remove_prefix(std::min(line.find_first_not_of(" \t\r"), line.size()));
            // Only blanks may stand between key and bracket. As lines come in any order here, a
            // key "gain" would otherwise take the line "gain step [3]".
            const std::size_t bracket = line.find_first_not_of(" \t", key.size());
            if (taken[line_no] || !line.starts_with(key) || bracket == line.npos || line[bracket] != '[')
                continue;
            taken[line_no] = true;
            const std::optional<double> value = parse_number(line.substr(bracket + 1), parameter);
            if (!value)
                fault.kind = LineFault::WRONG;
            else if (!(*value >= lowest(parameter.limits) && *value <= highest(parameter.limits)))
                fault.kind = LineFault::OUTSIDE_LIMITS;
            else
                fault.kind = LineFault::NONE;
            if (fault.kind == LineFault::NONE)
                assign(parameter, *value);
        }
        if (fault.kind != LineFault::NONE)
            faults.push_back(fault);
    }
    return faults;
}

std::string par_file_fault(const std::string& path, const ParFileResult& result, Parameters parameters) {
    const auto line = [&](const char* what) {
        const int index = std::clamp(result.line, 0, std::max(static_cast<int>(parameters.size()) - 1, 0));
        return parameters.empty()
                   ? format("%s: %s", path.c_str(), what)
                   : format("%s: line %d (%s) %s", path.c_str(), index + 1, parameters[index].key, what);
    };
    switch (result.fault) {
    case ParFileResult::NONE: break;
    case ParFileResult::MISSING: return path + ": missing";
    case ParFileResult::UNREADABLE: return format("%s: %s", path.c_str(), error_text(result.error).c_str());
    case ParFileResult::TOO_LARGE: return path + ": too large";
    case ParFileResult::PREMATURE_END: return line("is missing: the file ends early");
    case ParFileResult::BAD_LINE: return line("is wrong");
    }
    // Reached only for a file that was read in full. The limits are checked on the variables'
    // present values, so call this before they are reset or clamped.
    if (const Parameter* outside = first_outside_limits(parameters))
        return format("%s: line %d (%s) is outside its limits", path.c_str(),
                      static_cast<int>(outside - parameters.data()) + 1, outside->key);
    return {};
}

// A double holds each int and float value exactly, so the limit checks lose nothing by it.
double value_of(const Parameter& parameter) {
    return with_variable(parameter,
                         []<class T>(auto& variable, T) -> double { return static_cast<T>(variable); });
}

const Parameter* first_outside_limits(Parameters parameters) {
    for (const Parameter& parameter : parameters) {
        const double value = value_of(parameter);
        // Written as a negated "inside" test because comparisons with NaN are false: a NaN thus
        // counts as outside.
        if (!(value >= lowest(parameter.limits) && value <= highest(parameter.limits)))
            return &parameter;
    }
    return nullptr;
}

void clamp_to_limits(Parameters parameters) {
    while (const Parameter* parameter = first_outside_limits(parameters)) {
        const double value = value_of(*parameter);
        assign(*parameter, std::clamp(std::isnan(value) ? 0 : value, lowest(parameter->limits),
                                      highest(parameter->limits)));
        // The search goes on behind the parameter just set, so each is clamped at most once and
        // the loop ends even if rounding to the variable's type leaves a value just past its
        // limit.
        parameters = parameters.subspan(parameter - parameters.data() + 1);
    }
}

std::string parameter_line(const Parameter& parameter) {
    const double value = parameter.limits.exactly ? *parameter.limits.exactly : value_of(parameter);
    return with_variable(parameter, [&]<class T>(auto&, T) {
        if constexpr (std::is_same_v<T, int>)
            return format("%s [%d]", parameter.key, static_cast<int>(value));
        else
            return format(std::is_same_v<T, float> ? "%s [%.15f]" : "%s [%.30f]", parameter.key, value);
    });
}

std::string par_file_trailer() {
    return format("\nChange only between brackets."
                  "\nIf file has errors, Nivora will ignore file and use defaults"
                  "\nor prompt for a complete set of new parameters\n"
                  "\n%s",
                  VERSION_TEXT);
}

bool write_par_file(const std::string& path, Parameters parameters, std::string heading, int* error) {
    // Checked before anything is built or written. EPERM is the code by which write_refusal
    // recognises this case.
    if (file_is_held(path)) {
        if (error)
            *error = EPERM;
        return false;
    }
    std::string text = std::move(heading);
    for (const Parameter& parameter : parameters)
        text += parameter_line(parameter) + "\n";
    return replace_file(path, text + par_file_trailer(), error);
}

std::string write_refusal(const std::string& path, int error, std::string_view purpose) {
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the name.
    const std::string name = path.substr(path.rfind('/') + 1);
    // The system can report EPERM as well, so the held mark is asked for too before this reason is
    // given.
    if (error == EPERM && file_is_held(path))
        return format("%s could not be read in this run, and is not replaced.\nMend it and start again.",
                      name.c_str());
    if (error == EACCES && file_exists(path))
        return format("%s is read-only, and is not replaced.\nMake it writable to save %.*s.", name.c_str(),
                      static_cast<int>(purpose.size()), purpose.data());
    return format("%s could not be written: %s.\nThe old file, if any, is unchanged.", name.c_str(),
                  error_text(error).c_str());
}

} // namespace nivora
