#pragma once

#include <string>

namespace nivora {

/// Tells why the library `path` cannot be used, waits for a key and sets `mode_result` to
/// RESULT_OPEN_FAILED. It is `incompatible` when it loaded but lacked an entry point; otherwise
/// `reason` is what the system's loader said.
void report_library_error(const std::string& path, bool incompatible, const std::string& reason = {});

} // namespace nivora
