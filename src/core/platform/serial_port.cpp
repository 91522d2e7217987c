#include "core/platform/serial_port.h"

#include "core/base/format.h"

#include <algorithm>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace nivora {

namespace {

constexpr std::pair<int, speed_t> baud_rates[] = {
    {110, B110},   {300, B300},   {600, B600},     {1200, B1200},   {2400, B2400},
    {4800, B4800}, {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600},
};

int port = -1;
termios settings_before;

bool set_rts(int rts_mode) {
    if (rts_mode < 0 || rts_mode > 2)
        return true;
    const int line = TIOCM_RTS;
    return ioctl(port, rts_mode == 0 ? TIOCMBIS : TIOCMBIC, &line) == 0;
}

ComResult configure(int baud_rate, bool two_stop_bits, int rts_mode) {
    if (tcgetattr(port, &settings_before) != 0)
        return ERR_COM_READ_SETTINGS;
    const auto* rate = std::ranges::find(baud_rates, baud_rate, &std::pair<int, speed_t>::first);
    if (rate == std::end(baud_rates))
        return ERR_COM_BAUD_RATE;

    termios settings = settings_before;
    cfmakeraw(&settings);
    cfsetspeed(&settings, rate->second);
    settings.c_cflag &= ~(CSTOPB | CRTSCTS);
    settings.c_cflag |= CLOCAL | CREAD | (two_stop_bits ? CSTOPB : 0);
    return tcsetattr(port, TCSANOW, &settings) == 0 && set_rts(rts_mode) ? COM_OK : ERR_COM_WRITE_SETTINGS;
}

/// Moves all of `bytes` through `call`, allowing each piece 50 ms and 10 ms a byte.
template <class Byte, class Call>
bool transfer(std::span<Byte> bytes, short readiness, Call call) {
    while (port >= 0 && !bytes.empty()) {
        pollfd waiting{port, readiness, 0};
        if (poll(&waiting, 1, 50 + 10 * static_cast<int>(bytes.size())) <= 0)
            return false;
        const ssize_t moved = call(port, bytes.data(), bytes.size());
        if (moved <= 0)
            return false;
        bytes = bytes.subspan(moved);
    }
    return port >= 0;
}

} // namespace

ComResult nvr_open_com(int port_number, int baud_rate, bool two_stop_bits, int rts_mode) {
    if (port < 0 && port_number > 999)
        return ERR_COM_PORT_NUMBER;
    return nvr_open_com(format("/dev/ttyS%d", port_number - 1).c_str(), baud_rate, two_stop_bits, rts_mode);
}

ComResult nvr_open_com(const char* device, int baud_rate, bool two_stop_bits, int rts_mode) {
    if (port >= 0)
        return COM_OK;
    port = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port < 0)
        return ERR_COM_OPEN;
    const ComResult result = configure(baud_rate, two_stop_bits, rts_mode);
    if (result == COM_OK)
        ioctl(port, TIOCEXCL);
    else
        close(std::exchange(port, -1));
    return result;
}

int nvr_write_com(ByteView bytes) {
    return transfer(bytes, POLLOUT, write) ? 0 : -1;
}

int nvr_read_com(std::span<std::uint8_t> bytes) {
    return transfer(bytes, POLLIN, read) ? static_cast<int>(bytes.size()) : -1;
}

bool nvr_close_com() {
    if (port < 0)
        return true;
    const bool restored = tcsetattr(port, TCSADRAIN, &settings_before) == 0;
    ioctl(port, TIOCNXCL);
    close(std::exchange(port, -1));
    return restored;
}

} // namespace nivora
