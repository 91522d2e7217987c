#include "core/params/graph_file.h"

#include "core/base/format.h"
#include "core/params/run_state.h"
#include "core/platform/files.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>

namespace nivora {

namespace {

/// A damaged file, whose window took its defaults: it stays as it is while the window only shows them,
/// and is replaced at the first change, by the user or the placement, that gives other contents.
struct Damaged {
    std::string defaults; ///< what the window would have written at once
};

std::mutex damaged_lock;
std::map<std::string, Damaged> damaged_files;

/// Wide enough for any screen; placement then pulls the window in without overflowing.
constexpr Limits EDGE_LIMITS{.min = -20000, .max = 20000};

} // namespace

std::string graph_file_stem() {
    return recording_par_file.empty() ? rx_mode_names[rx_mode].par_file : recording_par_file;
}

namespace {

constexpr const char* graph_kind_names[] = {"ag", "wg", "bg", "hg", "pg", "cg",
                                            "eg", "fg", "mg", "tg", "rg", "xg"};

} // namespace

std::string graph_file_name(GraphKind kind) {
    return graph_file_stem() + "_" + graph_kind_names[kind];
}

bool take_graph_files_of(const std::string& stem, const std::string& from_stem) {
    bool all = true;
    for (const char* kind : graph_kind_names) {
        const std::string to = stem + "_" + kind;
        if (const auto text = read_text_file(from_stem + "_" + kind, PAR_FILE_MAX_BYTES + 1);
            text && text->size() <= PAR_FILE_MAX_BYTES)
            all = replace_file(to, *text) && all;
        else if (file_exists(to))
            all = remove_file(to) && all;
        const std::lock_guard lock(damaged_lock);
        damaged_files.erase(to);
    }
    // Which of them lie where the program put them goes with them.
    const std::string places = stem + "_places";
    if (const auto text = read_text_file(from_stem + "_places", PAR_FILE_MAX_BYTES + 1);
        text && text->size() <= PAR_FILE_MAX_BYTES)
        replace_file(places, *text);
    else if (file_exists(places))
        remove_file(places);
    return all;
}

std::vector<Parameter> with_window_edges(WindowRect& rect, Parameters others) {
    std::vector<Parameter> parameters{
        {"ytop", &rect.ytop, EDGE_LIMITS},
        {"ybottom", &rect.ybottom, EDGE_LIMITS},
        {"xleft", &rect.xleft, EDGE_LIMITS},
        {"xright", &rect.xright, EDGE_LIMITS},
    };
    parameters.insert(parameters.end(), others.begin(), others.end());
    return parameters;
}

namespace {

/// The lines of a damaged file that can be trusted, over the window's defaults. Nothing is taken from a file
/// whose format number is wrong, since its other lines may mean something else. False when nothing was taken.
/// `damage` says what is wrong with the file as a whole.
bool salvage(const std::string& name, Parameters parameters, const std::function<void()>& defaults,
             const std::string& damage) {
    const std::optional<std::string> text = read_text_file(name, PAR_FILE_MAX_BYTES + 1);
    if (!defaults || !text || text->size() > PAR_FILE_MAX_BYTES)
        return false;
    defaults();
    const std::vector<LineFault> faults = salvage_parameters(*text, parameters);
    const auto is_format_number = [&](const LineFault& fault) {
        return parameters[fault.index].limits.exactly.has_value();
    };
    if (faults.size() == parameters.size() || std::ranges::any_of(faults, is_format_number)) {
        defaults();
        return false;
    }
    if (faults.empty()) { // every line is right, but not the file as a whole: out of order, or more than it
                          // holds
        note_file_fault(damage + "; its values as read, until you change it");
        return true;
    }
    const LineFault& first = faults.front();
    const char* what = first.kind == LineFault::MISSING ? "is missing"
                       : first.kind == LineFault::WRONG ? "is wrong"
                                                        : "is outside its limits";
    const std::string others_too = faults.size() > 1 ? format(", and %d more", int(faults.size() - 1)) : "";
    note_file_fault(format("%s: line %d (%s) %s%s; %s, the rest as read, until you change it", name.c_str(),
                           first.index + 1, parameters[first.index].key, what, others_too.c_str(),
                           faults.size() > 1 ? "defaults for those" : "its default"));
    return true;
}

} // namespace

bool read_graph_file(GraphKind kind, WindowRect& rect, Parameters others,
                     const std::function<void()>& defaults) {
    const auto parameters = with_window_edges(rect, others);
    const std::string name = graph_file_name(kind);
    const ParFileResult result = read_par_file(name, parameters);
    if (result && within_limits(parameters))
        return true;
    if (result.fault == ParFileResult::MISSING)
        return false;
    if (result.fault == ParFileResult::UNREADABLE) {
        hold_file(name);
        note_file_fault(par_file_fault(name, result, parameters) + "; defaults used, file left alone");
        return false;
    }
    const std::string damage = par_file_fault(name, result, parameters);
    const bool salvaged = salvage(name, parameters, defaults, damage);
    if (!salvaged)
        note_file_fault(damage + "; defaults used until you change it");
    const std::scoped_lock lock(damaged_lock);
    damaged_files.try_emplace(name);
    return salvaged;
}

void write_graph_file(GraphKind kind, WindowRect& rect, Parameters others) {
    const std::string name = graph_file_name(kind);
    if (file_is_held(name))
        return;
    const auto parameters = with_window_edges(rect, others);
    std::string text;
    for (const Parameter& parameter : parameters)
        text += parameter_line(parameter) + "\n";
    {
        const std::scoped_lock lock(damaged_lock);
        if (const auto damaged = damaged_files.find(name); damaged != damaged_files.end()) {
            if (damaged->second.defaults.empty())
                damaged->second.defaults = text;
            if (damaged->second.defaults == text)
                return;
            damaged_files.erase(damaged);
        }
    }
    if (read_text_file(name, PAR_FILE_MAX_BYTES + 1) == text + par_file_trailer())
        return; // nothing to save: a full disk does not matter
    // The old file is whole and the window goes on with what it shows; the next change tries again.
    if (int error = 0; !write_par_file(name, parameters, {}, &error))
        note_file_fault(format("%s could not be written: %s", name.c_str(), error_text(error).c_str()));
}

} // namespace nivora
