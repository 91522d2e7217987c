#pragma once

#include "core/platform/socket.h"
#include "network/control_protocol.h"

// What net_start prepares for the network's threads. Each part then belongs to the thread named.
namespace nivora {

struct StreamOutlet {
    Socket socket;
    Endpoint destination;
};

struct NetSockets {
    std::array<StreamOutlet, STREAM_COUNT> outlets; ///< THREAD_SEND
    Socket listener;                                ///< THREAD_SERV
    Socket inlet;                                   ///< the input thread
};

inline NetSockets net_socket_table;

/// The station whose stream is this one's input.
struct NetSender {
    StreamId stream = STREAM_RAW16;
    IpAddress address;
    DatagramHeader first_header;
    StreamDescription description;
};

inline NetSender net_sender;

} // namespace nivora
