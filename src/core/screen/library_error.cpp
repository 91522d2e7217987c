/*
 * Fills the screen with a report on a library that could not be used, then blocks until a key is
 * pressed. The explanation is chosen by searching the loader's message for known words, and the
 * package hint by the library's file name.
 */
#include "core/screen/library_error.h"

#include "core/base/format.h"
#include "core/params/run_state.h"
#include "core/platform/files.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace nivora {
namespace {

constexpr int COLUMN = 5;

/// The Debian package that brings a library, where there is one.
const char* package_of(const std::string& path) {
    constexpr std::pair<const char*, const char*> PACKAGES[] = {
        {"librtlsdr.so.0", "librtlsdr0"},       {"libairspy.so.0", "libairspy0"},
        {"libairspyhf.so.1", "libairspyhf1"},   {"libbladeRF.so.2", "libbladerf2"},
        {"libusb-1.0.so.0", "libusb-1.0-0"},    {"libusb-0.1.so.4", "libusb-0.1-4"},
        {"libftdi.so.1", "libftdi1"},           {"libhidapi-hidraw.so.0", "libhidapi-hidraw0"},
        {"libportaudio.so.2", "libportaudio2"},
    };
    // A path without a slash is kept whole, because npos + 1 is 0.
    const std::string file = path.substr(path.find_last_of('/') + 1);
    // The full name must match, version suffix included: "librtlsdr.so.0" finds its package,
    // "librtlsdr.so" does not.
    for (const auto& [library, package] : PACKAGES)
        if (file == library)
            return package;
    return nullptr;
}

std::vector<std::string> explanation(bool incompatible, const std::string& reason) {
    const auto mentions = [&](const char* words) { return reason.find(words) != std::string::npos; };
    // This goes first because the library did load, so the loader's message has no say.
    if (incompatible)
        return {"Library not compatible with Nivora. Maybe too old?",
                "It lacks functions that Nivora calls: it may be another build than the one",
                "that Nivora needs."};
    if (mentions("ELF") || mentions("file too short"))
        return {"Not a valid library for this computer, or it tries to", "load another module which is not."};
    if (reason.empty() || mentions("No such file"))
        return {"Module not found."};
    return {"The system could not load it."};
}

} // namespace

void report_library_error(const std::string& path, bool incompatible, const std::string& reason) {
    mode_result = RESULT_OPEN_FAILED;
    set_text_colour(GREY);
    nvr_clear_screen();
    text_at_cell(COLUMN, 5, "Could not load library " + path);

    int row = 7;
    for (const std::string& line : explanation(incompatible, reason))
        text_at_cell(COLUMN, row++, line);
    // Only the loader's own words tell a missing library from one whose dependency is missing.
    const std::size_t width = std::max(1, screen_last_col - COLUMN);
    // Cuts the message into rows: at a width of 74, 100 characters take rows of 74 and 26, and an
    // empty message takes none. The width is at least 1, since a step of 0 would never end the
    // loop.
    for (std::size_t at = 0; at < reason.size(); at += width)
        text_at_cell(COLUMN, row++, reason.substr(at, width));
    text_at_cell(COLUMN, row++, "Library folder: " + user_folder(Folder::LIBRARIES));
    const char* package = package_of(path);
    // The row already points past the folder line, so the increment leaves one row blank.
    text_at_cell(COLUMN, ++row,
                 package ? format("Install the package %s; docs/hardware.md tells more.", package)
                         : std::string("docs/hardware.md tells where to get it."));
    text_at_cell(9, row + 2, PRESS_ANY_KEY);

    // The key that ends the report is not a command, so the caller finds nvr_inkey as it was.
    const int key_before = nvr_inkey;
    await_key();
    nvr_inkey = key_before;
    nvr_clear_screen();
}

} // namespace nivora
