#include "core/params/graph_file.h"

#include "core/base/format.h"
#include "core/params/run_state.h"
#include "core/platform/files.h"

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

std::string graph_file_name(GraphKind kind) {
    constexpr const char* kinds[] = {"ag", "wg", "bg", "hg", "pg", "cg", "eg", "fg", "mg", "tg", "rg", "xg"};
    return graph_file_stem() + "_" + kinds[kind];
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

bool read_graph_file(GraphKind kind, WindowRect& rect, Parameters others) {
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
    } else {
        note_file_fault(par_file_fault(name, result, parameters) + "; defaults used until you change it");
        const std::scoped_lock lock(damaged_lock);
        damaged_files.try_emplace(name);
    }
    return false;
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
