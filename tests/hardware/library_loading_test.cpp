/*
 * Checks that the wrappers around the device libraries come up usable, that they can be shared,
 * and that string descriptors are read within bounds through a replaced entry point.
 */
#include "hardware/airspy/airspy_device.h"
#include "hardware/airspy/airspyhf_device.h"
#include "hardware/bladerf/bladerf_device.h"
#include "hardware/dongles/rtl2832_device.h"
#include "hardware/libraries/libftdi.h"
#include "hardware/libraries/libusb.h"

#include <gtest/gtest.h>

namespace nivora {
namespace {

TEST(LibraryLoading, TheSystemsLibrariesHaveEveryEntryPoint) {
    EXPECT_TRUE(Libusb0().usable());
    EXPECT_TRUE(Libusb1().usable());
    EXPECT_TRUE(Libftdi().usable());
    EXPECT_TRUE(Libairspy().usable());
    EXPECT_TRUE(Libairspyhf().usable());
    EXPECT_TRUE(Librtlsdr().usable());
    EXPECT_TRUE(Libbladerf().usable());
}

TEST(LibraryLoading, OneUsersEndLeavesTheLibraryToTheOther) {
    const auto staying = load_libusb0_library(false);
    // The temporary user ends at once. The call below would go through a dangling pointer if that
    // had unloaded the library.
    load_libusb0_library(false).reset();
    EXPECT_NE(staying->usb_strerror(), nullptr);
}

TEST(LibraryLoading, StringDescriptorsAreBoundedAndNarrowed) {
    Libusb0 usb;
    usb.usb_control_msg = [](usb_dev_handle*, int, int, int value, int, char* reply, int, int) {
        // The length byte claims 10, but 8 bytes arrive: a two-byte header and three UTF-16
        // characters. The second one, 0x0162, does not fit a char and becomes a question mark.
        constexpr char DESCRIPTOR[] = {10, 3, 'a', 0, 'b', 1, 'c', 0, 'd', 0};
        std::ranges::copy(DESCRIPTOR, reply);
        return value == 0x0301 ? 8 : -32; // the last character does not arrive
    };
    std::string text;
    EXPECT_EQ(usb0_get_string(usb, nullptr, 1, 0x409, text), 3);
    EXPECT_EQ(text, "a?c");
    EXPECT_EQ(usb0_get_string(usb, nullptr, 1, 0x409, text, 2), 2);
    EXPECT_EQ(usb0_get_string(usb, nullptr, 2, 0x409, text), -32);
}

} // namespace
} // namespace nivora
