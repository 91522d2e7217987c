#pragma once

#include "core/platform/socket.h"
#include "network/control_protocol.h"

#include <vector>

// The receiving station's end of the control channel.
namespace nivora {

// While the run is set up. A broken connection is a fatal error.

/// Takes over a connection to the sender, or with a closed socket ends the one there is.
void set_control_connection(Socket socket);

bool ask_sender(NetMessage request);

/// How long a sender may leave an answer unfinished before the run gives up on it.
inline constexpr int CONTROL_ANSWER_LIMIT_S = 10;

/// The next `count` bytes of the answer. Nothing when the program is ending, when the operator has left the
/// wait with X, and when the sender has said nothing for CONTROL_ANSWER_LIMIT_S; in the last two cases
/// `mode_result` ends the run, and nothing more is asked once it does.
std::optional<Bytes> net_tcp_recv(std::size_t count);

// During the run, from any thread. These never wait, and reception goes on without a sender that listens.

/// Reports this station's main frequency and those of its own clients.
void report_listen_freqs();

void report_removed_freq(MilliHz frequency);

/// Keeps the frequencies of this station's own clients for the next report.
void set_relayed_freqs(std::vector<MilliHz> frequencies);

} // namespace nivora
