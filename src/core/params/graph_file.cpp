#include "core/params/graph_file.h"

#include "core/params/run_state.h"
#include "core/threads/kill.h"

namespace nivora {

namespace {

constexpr int ERR_WINDOW_FILE_WRITE = 1164;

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
    return read_par_file(graph_file_name(kind), parameters) && within_limits(parameters);
}

void write_graph_file(GraphKind kind, WindowRect& rect, Parameters others) {
    if (!write_par_file(graph_file_name(kind), with_window_edges(rect, others)))
        nvrerr(ERR_WINDOW_FILE_WRITE);
}

} // namespace nivora
