#pragma once

#include "displays/eme/call_database.h"

#include <map>

namespace nivora {

/// Why an import cannot go on.
struct ImportFault {
    int code;                             ///< of the fatal error
    std::vector<std::string> explanation; ///< lines to show first, if any
};

/// Merges the call lists that circulate among moonbouncers into one database. It works on texts, not on
/// files.
class CallImport {
public:
    using Result = std::optional<ImportFault>;

    /// A list's file name and its reader.
    struct Source {
        const char* file;
        Result (CallImport::*read)(std::string_view text);
    };

    /// In the order in which they are to be read.
    static const Source SOURCES[4];

    /// Line ends may be LF or CR LF.
    Result read(const Source& source, std::string_view text);

    /// Sorted, and with every call once.
    CallDatabase database() const;

    /// A line for each call whose positions lie far apart.
    const std::string& conflicts() const { return conflicts_; }

private:
    struct SignedByteOrder {
        bool operator()(const std::string& a, const std::string& b) const;
    };

    Result read_allcalls(std::string_view text);
    Result read_eme_dta(std::string_view text);
    Result read_dir_skd(std::string_view text);
    Result read_call3(std::string_view text);

    Result add(std::string_view call, std::optional<GeoPosition> position);
    GeoPosition merge_duplicate_call(const std::string& call, GeoPosition known, GeoPosition other);

    std::map<std::string, std::optional<GeoPosition>, SignedByteOrder> calls_;
    std::string conflicts_;
};

} // namespace nivora
