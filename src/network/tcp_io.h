#pragma once

#include "core/platform/socket.h"

namespace nivora {

/// Sends all of `bytes` on a connected socket. A broken or stalled connection is a fatal error.
/// False after such an error, and when the program is ending.
bool net_tcp_send(Socket& socket, ByteView bytes);

} // namespace nivora
