#include "core/platform/library.h"

#include "core/platform/files.h"

#include <dlfcn.h>

namespace nivora {

SharedLibrary SharedLibrary::load(const std::string& file_name) {
    std::string path = file_name;
    if (file_name.find('/') == std::string::npos) {
        const std::string own = user_folder(Folder::LIBRARIES) + file_name;
        if (file_exists(own))
            path = own;
    }
    SharedLibrary library;
    // Its code stays mapped after the last handle goes: a call that overran its time limit may still be
    // running in it, and some libraries (JACK's, under PortAudio) leave threads or allocations behind.
    if (!path.empty())
        library.handle_.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    return library;
}

std::string SharedLibrary::last_failure() {
    const char* message = dlerror();
    return message ? message : "";
}

void* SharedLibrary::address_of(const char* name) const {
    return handle_ ? dlsym(handle_.get(), name) : nullptr;
}

void SharedLibrary::Unloader::operator()(void* handle) const {
    dlclose(handle);
}

} // namespace nivora
