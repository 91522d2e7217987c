/*
 * Loads the receiver's library, checks it, opens and closes the device, and picks a preselector
 * band.
 */
#include "hardware/perseus/perseus_device.h"

#include "hardware/receivers/dialogue.h"
#include "streams/sound/setup_log.h"

#include <algorithm>

namespace nivora {

PerseusLibrary::PerseusLibrary() : BoundLibrary("perseususb.so") {
    if (!loaded())
        throw_library_failure(*this);
}

Perseus::~Perseus() {
    // Close is an optional entry of the library, so it may be null.
    if (open_ && library_.Close)
        library_.Close();
}

bool Perseus::check_library() {
    setup_log("\n" + library_.path() + " loaded");
    if (!library_.usable()) {
        setup_log("\nDLL function(s) missing");
        return false;
    }
    // The high half is the major number: 0x00030005 is 3.5. Zero means failure.
    version_ = library_.GetDLLVersion();
    setup_log(version_ == 0 ? "\nDLLversion failed"
                            : format(" vers %d.%d", major_version(), minor_version()));
    return version_ != 0;
}

bool Perseus::open() {
    open_ = library_.Open() != 0;
    if (!open_)
        setup_log("\nPerseus receiver not detected");
    return open_;
}

// Counts the edges below the frequency: 7.1 MHz is above five of them and gives band 5. Above 32
// MHz the count is 10, the same as PERSEUS_NO_PRESELECTION.
int perseus_band(double mhz) {
    constexpr std::array<float, PERSEUS_NO_PRESELECTION> perseus_preselector_edges{
        1.7f, 2.1f, 3.0f, 4.2f, 6.0f, 8.4f, 12.0f, 17.0f, 24.0f, 32.0f};
    return static_cast<int>(
        std::ranges::count_if(perseus_preselector_edges, [mhz](double edge) { return edge < mhz; }));
}

} // namespace nivora
