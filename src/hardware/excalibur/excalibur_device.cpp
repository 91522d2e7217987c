/*
 * Finds the receiver's library, lists the serial numbers of connected units and holds one opened
 * unit for its user. Constructing Excalibur loads the library and checks its functions; open()
 * then powers the unit, and the destructor takes everything down again. Listing loads the library
 * for itself and needs no opened unit. Problems with the library are thrown as screens to be
 * shown, while a unit that does not open is a plain false.
 */
#include "hardware/excalibur/excalibur_device.h"

#include "core/base/little_endian.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "hardware/receivers/device_text.h"
#include "hardware/receivers/dialogue.h"
#include "hardware/receivers/failure.h"
#include "streams/sound/setup_log.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_EXCALIBUR_ENTRY_POINT = 1336;

// The library's packed record of a unit.
constexpr int RECORD_BYTES = 278;
constexpr int SERIAL_OFFSET = 261;
constexpr int SERIAL_BYTES = 9;
// The four bytes from here end exactly at the record's 278.
constexpr int DDC_TYPE_COUNT_OFFSET = 274;

[[noreturn]] void excalibur_message(const std::string& text) {
    throw_message(10, 5, text);
}

/// Why the library is not there, and where to learn of it: it comes from the receiver's maker.
[[noreturn]] void missing_library(const std::string& first_line, const std::string& reason) {
    // The strings are captured by value, since the thrown function outlives this call and its
    // arguments.
    throw Unusable{[=] {
        constexpr int COLUMN = 10;
        set_text_colour(GREY);
        nvr_clear_screen();
        say_and_log(COLUMN, 5, first_line);
        int row = 7;
        // At least one character per row, because a width of 0 would keep the loop below from
        // advancing.
        const std::size_t width = std::max(1, screen_last_col - COLUMN);
        for (std::size_t at = 0; at < reason.size(); at += width)
            say_and_log(COLUMN, row++, reason.substr(at, width));
        text_at_cell(COLUMN, row++, "The library comes from the receiver's maker, with its kernel driver.");
        text_at_cell(COLUMN, row++, "docs/hardware.md tells where it must be put and what it must offer.");
        press_any_key(COLUMN, row + 1);
        nvr_clear_screen();
    }};
}

} // namespace

ExcaliburLibrary::ExcaliburLibrary(const char* complaint) : BoundLibrary("G31DDCAPI.so") {
    if (!loaded())
        missing_library(complaint + library_folder_path(),
                        load_failure().empty() ? std::string("Module not found.") : load_failure());
    setup_log("\n" + path() + " successfully loaded.");
}

std::vector<std::string> excalibur_list_devices() {
    constexpr int MOST_UNITS = 16;
    const ExcaliburLibrary library("Could not load ");
    text_at_cell(10, 3, library.path() + " successfully loaded.");
    if (!library.GetDeviceList)
        excalibur_message("Error in " + library.path());

    // Called without a buffer, the function is used for the number of units. The clamp turns a
    // negative answer into 0 and limits the buffer to 16 records, 4448 bytes.
    const int room = std::clamp(library.GetDeviceList(nullptr, 0), 0, MOST_UNITS);
    Bytes records(room * RECORD_BYTES);
    // The second answer may differ from the first, so it is capped at the records there is room
    // for. A negative one leaves the list empty.
    const int count =
        room == 0 ? 0 : std::min(room, library.GetDeviceList(records.data(), room * RECORD_BYTES));
    std::vector<std::string> serials;
    for (int i = 0; i < count; ++i)
        serials.push_back(device_text(&records[i * RECORD_BYTES + SERIAL_OFFSET], SERIAL_BYTES));
    return serials;
}

Excalibur::Excalibur() {
    if (!library_.OpenDevice || !library_.CloseDevice)
        excalibur_message("Error in " + library_.path());
    require(library_.usable(), ERR_EXCALIBUR_ENTRY_POINT);
}

Excalibur::~Excalibur() {
    if (handle_ < 0)
        return;
    // A negative handle means that no unit was opened. Otherwise the callbacks go first, so that
    // none is still registered while the unit is switched off and closed. The library is a member
    // and outlasts this body.
    library_.SetCallbacks(handle_, nullptr, 0);
    library_.SetPower(handle_, 0);
    library_.CloseDevice(handle_);
}

bool Excalibur::open(const std::string& serial) {
    handle_ = library_.OpenDevice(serial.c_str());
    if (handle_ < 0)
        return false;
    library_.SetPower(handle_, 1);
    // Zeros to begin with, so the count reads as 0 if the library fills nothing in.
    std::array<std::uint8_t, RECORD_BYTES> record{};
    library_.GetDeviceInfo(handle_, record.data(), RECORD_BYTES);
    ddc_type_count_ = get_le<std::int32_t>(record, DDC_TYPE_COUNT_OFFSET);
    return true;
}

} // namespace nivora
