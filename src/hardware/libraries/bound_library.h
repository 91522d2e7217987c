#pragma once

#include "core/platform/library.h"

#include <memory>
#include <string>
#include <type_traits>

namespace nivora {

/// A library loaded at run time. A derived struct names the file and lists the entry points, which become
/// members with the names and types of the library's own header:
///
///     struct Example : BoundLibrary {
///         Example() : BoundLibrary("libexample.so.1") {}
///         NIVORA_REQUIRED(example_open);
///         NIVORA_OPTIONAL(example_calibrate); // null when the library lacks it
///     };
class BoundLibrary {
public:
    BoundLibrary(const BoundLibrary&) = delete;
    BoundLibrary& operator=(const BoundLibrary&) = delete;

    bool loaded() const { return static_cast<bool>(library_); }
    /// Loaded, and with every required entry point.
    bool usable() const { return loaded() && !incomplete_; }
    const std::string& path() const { return path_; }
    /// Where a library that the system does not have is to be put.
    std::string library_folder_path() const;
    /// What the system's loader said, if it was not loaded.
    const std::string& load_failure() const { return load_failure_; }
    /// Shows why it is not usable and waits for a key.
    void report_failure() const;

    /// Looks up an entry point; the macros below are built on it.
    template <class Function>
    Function* entry(const char* name, bool required = true) {
        Function* function = nullptr;
        if (!(loaded() && library_.resolve(name, function)) && required)
            incomplete_ = true;
        return function;
    }

protected:
    /// `file` is looked for in the library folder and then where the system keeps its libraries.
    /// A name with a slash is taken as it stands.
    explicit BoundLibrary(const std::string& file);
    ~BoundLibrary() = default;

private:
    SharedLibrary library_;
    std::string path_;
    std::string load_failure_;
    bool incomplete_ = false;
};

#define NIVORA_REQUIRED(name) decltype(&::name) name = entry<decltype(::name)>(#name)
#define NIVORA_OPTIONAL(name) decltype(&::name) name = entry<decltype(::name)>(#name, false)

// The same for an entry point that no header declares; its type follows the name.
#define NIVORA_REQUIRED_AS(name, ...) std::add_pointer_t<__VA_ARGS__> name = entry<__VA_ARGS__>(#name)
#define NIVORA_OPTIONAL_AS(name, ...) std::add_pointer_t<__VA_ARGS__> name = entry<__VA_ARGS__>(#name, false)

/// Null if the library is not usable, after the failure screen if `report` asks for it.
/// The system counts a library's users, so it stays in memory until the last such pointer is gone.
template <class Api>
std::unique_ptr<Api> load_library(bool report = true) {
    auto library = std::make_unique<Api>();
    if (library->usable())
        return library;
    if (report)
        library->report_failure();
    return nullptr;
}

} // namespace nivora
