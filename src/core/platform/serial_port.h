#pragma once

#include "core/base/little_endian.h"

// One serial port for control hardware: 8 data bits, no parity.
namespace nivora {

enum ComResult {
    COM_OK = 0,
    ERR_COM_OPEN = 1244,
    ERR_COM_READ_SETTINGS = 1277,
    ERR_COM_WRITE_SETTINGS = 1278,
    ERR_COM_PORT_NUMBER = 1279,
    ERR_COM_BAUD_RATE = 1280,
};

/// Port 1 is /dev/ttyS0. RTS mode 0 raises RTS, 1 and 2 lower it, any other leaves it.
ComResult nvr_open_com(int port_number, int baud_rate, bool two_stop_bits, int rts_mode);
ComResult nvr_open_com(const char* device, int baud_rate, bool two_stop_bits, int rts_mode);

/// 0, or -1 on failure.
int nvr_write_com(ByteView bytes);

/// Fills `bytes` and returns their number, or -1 on failure or when the line falls silent.
int nvr_read_com(std::span<std::uint8_t> bytes);

/// Gives the port its earlier settings back; false when it refuses them.
bool nvr_close_com();

} // namespace nivora
