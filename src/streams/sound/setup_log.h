#pragma once

#include <string_view>

// The record that a set-up screen keeps of what it found and what the operator chose.
namespace nivora {

/// Keeps the log file open while it lives.
class SetupLog {
public:
    explicit SetupLog(const char* file_name);
    ~SetupLog();
    SetupLog(const SetupLog&) = delete;
    SetupLog& operator=(const SetupLog&) = delete;

    /// False when the file could not be created, which has been reported as a fatal error.
    explicit operator bool() const;
};

/// Appends `text` as it stands; does nothing while no log is open.
void setup_log(std::string_view text);

} // namespace nivora
