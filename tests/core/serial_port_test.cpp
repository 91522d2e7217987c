/*
 * Uses a pseudo-terminal as the serial port: the test plays the remote device on one end while the
 * port functions work on the other.
 */
#include "core/platform/serial_port.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace nivora {
namespace {

TEST(SerialPort, CarriesRawBytesBothWaysAndTimesOut) {
    const int device = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_EQ(unlockpt(device), 0);
    constexpr int LEAVE_RTS = 3;
    EXPECT_EQ(nvr_open_com(ptsname(device), 115200, false, LEAVE_RTS), ERR_COM_BAUD_RATE);
    ASSERT_EQ(nvr_open_com(ptsname(device), 9600, true, LEAVE_RTS), COM_OK);

    // A terminal that is not in raw mode could translate or swallow these: 0x13 is XOFF.
    const Bytes sent{'\n', 0, '\r', 0x13};
    Bytes received(sent.size());
    EXPECT_EQ(nvr_write_com(sent), 0);
    ASSERT_EQ(read(device, received.data(), received.size()), 4);
    ASSERT_EQ(write(device, received.data(), received.size()), 4);
    received.assign(sent.size(), 0);
    EXPECT_EQ(nvr_read_com(received), 4);
    EXPECT_EQ(received, sent);
    // Nothing is left to read.
    EXPECT_EQ(nvr_read_com(received), -1);
    EXPECT_TRUE(nvr_close_com());
    close(device);
}

} // namespace
} // namespace nivora
