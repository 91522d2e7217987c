#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace nivora {

/// An empty working directory for as long as this is in scope.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = std::filesystem::temp_directory_path() / "nivora-XXXXXX";
        path_ = mkdtemp(pattern.data());
        std::filesystem::current_path(path_);
    }

    ~TempFolder() {
        std::filesystem::current_path(before_);
        std::filesystem::remove_all(path_);
    }

    std::string path() const { return path_; }

private:
    std::filesystem::path before_ = std::filesystem::current_path();
    std::filesystem::path path_;
};

} // namespace nivora
