#pragma once

#include "core/params/par_file.h"
#include "core/params/window_rect.h"

#include <functional>

// Each receive mode keeps one file for each kind of graph window: par_<mode>_<kind>.
// The four edges come first in every file, so a window's field table begins after them.
namespace nivora {

enum GraphKind {
    GRAPH_AG,
    GRAPH_WG,
    GRAPH_BG,
    GRAPH_HG,
    GRAPH_PG,
    GRAPH_CG,
    GRAPH_EG,
    GRAPH_FG,
    GRAPH_MG,
    GRAPH_TG,
    GRAPH_RG,
    GRAPH_XG,
};

/// The recording's parameter file if it has one, or else the mode's: the stem of the window files.
std::string graph_file_stem();
std::string graph_file_name(GraphKind kind);

/// The window files of `stem` become those of `from_stem`: each is copied where `from_stem` has one and
/// removed where it has none, so that its window starts from its defaults. For a recording played in another
/// mode, whose files were made for the mode before. Returns false when a file could not be copied or removed.
bool take_graph_files_of(const std::string& stem, const std::string& from_stem);

/// The edges, then `others`.
std::vector<Parameter> with_window_edges(WindowRect& rect, Parameters others);

/// True when the file is whole and every value within its limits. Of a damaged file, the lines that are whole
/// and within their limits are taken over the window's `defaults`, and then it is true too; without
/// `defaults`, or when no line can be trusted, the window takes its defaults. The file is not replaced until
/// the window changes.
bool read_graph_file(GraphKind kind, WindowRect& rect, Parameters others,
                     const std::function<void()>& defaults = {});

/// A file that cannot be written is a fatal error.
void write_graph_file(GraphKind kind, WindowRect& rect, Parameters others);

template <class Record>
bool read_graph_file(GraphKind kind, Record& record, Fields<Record> fields,
                     const std::function<void()>& defaults = {}) {
    return read_graph_file(kind, static_cast<WindowRect&>(record), bind_fields(record, fields), defaults);
}

template <class Record>
void write_graph_file(GraphKind kind, Record& record, Fields<Record> fields) {
    write_graph_file(kind, static_cast<WindowRect&>(record), bind_fields(record, fields));
}

} // namespace nivora
