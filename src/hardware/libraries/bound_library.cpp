#include "hardware/libraries/bound_library.h"

#include "core/platform/files.h"
#include "core/screen/library_error.h"

namespace nivora {

BoundLibrary::BoundLibrary(const std::string& file) : library_(SharedLibrary::load(file)), path_(file) {
    if (!loaded())
        load_failure_ = SharedLibrary::last_failure();
}

std::string BoundLibrary::library_folder_path() const {
    return user_folder(Folder::LIBRARIES) + path_;
}

void BoundLibrary::report_failure() const {
    report_library_error(path_, loaded(), load_failure_);
}

} // namespace nivora
