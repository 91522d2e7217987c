#pragma once

#include <memory>
#include <string>

namespace nivora {

/// A library loaded at run time, unloaded when this goes out of scope. A failed load tests false.
class SharedLibrary {
public:
    SharedLibrary() = default;
    /// A bare file name is looked for in the user's library folder, then among the system's libraries.
    /// A name with a '/' is taken as it stands.
    static SharedLibrary load(const std::string& file_name);

    /// What the system said about the load that has just failed on this thread.
    static std::string last_failure();

    explicit operator bool() const { return handle_ != nullptr; }

    /// Points `function` at the entry point `name`; false, and null, when the library has none.
    template <class Function>
    bool resolve(const char* name, Function*& function) const {
        function = reinterpret_cast<Function*>(address_of(name));
        return function != nullptr;
    }

private:
    struct Unloader {
        void operator()(void* handle) const;
    };
    void* address_of(const char* name) const;
    std::unique_ptr<void, Unloader> handle_;
};

} // namespace nivora
