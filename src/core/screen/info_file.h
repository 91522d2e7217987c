#pragma once

#include <string>
#include <vector>

// help.nvr and errors.nvr: a format number in the first six bytes, then entries, each from its marker
// "[number]" to the next '['.
namespace nivora {

struct InfoFile {
    const char* name;
    int version;
};

inline constexpr InfoFile HELP_FILE{"help.nvr", 58};
inline constexpr InfoFile ERRORS_FILE{"errors.nvr", 76};

/// The lines of the entry, marker first; or two lines that say why there is none.
std::vector<std::string> info_entry(InfoFile file, int number);

} // namespace nivora
