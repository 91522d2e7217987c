#include "hardware/libraries/libusb.h"

#include "core/base/format.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/text.h"

#include <algorithm>
#include <array>

namespace nivora {
namespace {

void press_any_key(int column) {
    text_at_cell(column, 10, PRESS_ANY_KEY);
    const int key_before = nvr_inkey;
    await_key();
    nvr_inkey = key_before;
}

LibusbVersion announce_only(LibusbVersion version, const char* name, const char* file) {
    text_at_cell(5, 5, format("Only %s is available on this system.", name));
    text_at_cell(5, 7, format("Will use %s.", file));
    press_any_key(10);
    return version;
}

LibusbVersion choose_among(bool have_0, bool have_1) {
    if (have_0 && have_1) {
        text_at_cell(5, 5, "Both libusb and libusb-1.0 are available on this system.");
        text_at_cell(5, 6, "Select which one to use:");
        text_at_cell(5, 8, format("0 = %s", LIBUSB0_FILE));
        text_at_cell(5, 9, format("1 = %s", LIBUSB1_FILE));
        text_at_cell(5, 11, "=>");
        return static_cast<LibusbVersion>(enter_int(8, 11, 1, LIBUSB_VERSION_0, LIBUSB_VERSION_1));
    }
    if (have_0)
        return announce_only(LIBUSB_VERSION_0, "libusb", LIBUSB0_FILE);
    if (have_1)
        return announce_only(LIBUSB_VERSION_1, "libusb-1.0", LIBUSB1_FILE);
    text_at_cell(5, 5, "Can not load any of libusb or libusb-1.0");
    press_any_key(9);
    return LIBUSB_NOT_CHOSEN;
}

} // namespace

int usb0_get_string(const Libusb0& usb, usb_dev_handle* handle, int index, int language, std::string& text,
                    int max_length) {
    constexpr int TIMEOUT_MS = 1000;
    std::array<char, 256> reply{}; // length, type, then UTF-16
    text.clear();
    const int received =
        usb.usb_control_msg(handle, USB_ENDPOINT_IN, USB_REQ_GET_DESCRIPTOR, (USB_DT_STRING << 8) + index,
                            language, reply.data(), reply.size(), TIMEOUT_MS);
    if (received < 0)
        return received;
    if (reply[1] != USB_DT_STRING)
        return 0;

    const int units = std::min<int>(static_cast<unsigned char>(reply[0]), received) / 2;
    for (int i = 1; i < units && i <= max_length; ++i)
        text += reply[2 * i + 1] == 0 ? reply[2 * i] : '?';
    return static_cast<int>(text.size());
}

LibusbVersion select_libusb(const std::string& device) {
    nvr_clear_screen();
    const bool have_1 = Libusb1().usable();
    const bool have_0 = Libusb0().usable();
    text_at_cell(10, 1, "Library selection for " + device, YELLOW);
    text_at_cell(10, 2, "See docs/hardware.md for the udev rule that gives you access.", YELLOW);
    set_text_colour(GREY);
    const LibusbVersion version = choose_among(have_0, have_1);
    nvr_clear_screen();
    return version;
}

} // namespace nivora
