#pragma once

#include "core/platform/socket.h"

namespace nivora {

/// Sends all of `bytes` on a connected socket. 0 once all of it is sent, -1 when the program is ending, or
/// the number of the fault that the operator can mend: a broken connection, or a peer that has taken nothing
/// for five seconds. The caller ends what needs the connection (the run, or a set-up) with that text.
int net_tcp_send(Socket& socket, ByteView bytes);

} // namespace nivora
