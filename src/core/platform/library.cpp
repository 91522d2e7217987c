#include "core/platform/library.h"

#include "core/platform/files.h"

#include <dlfcn.h>

namespace nivora {

SharedLibrary SharedLibrary::load(const std::string& file_name, Unmap unmap) {
    std::string path = file_name;
    if (file_name.find('/') == std::string::npos) {
        const std::string own = user_folder(Folder::LIBRARIES) + file_name;
        if (file_exists(own))
            path = own;
    }
    SharedLibrary library;
    if (!path.empty())
        library.handle_.reset(
            dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (unmap == Unmap::NEVER ? RTLD_NODELETE : 0)));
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
