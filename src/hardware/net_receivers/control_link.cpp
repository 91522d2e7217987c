#include "hardware/net_receivers/control_link.h"

#include "core/base/format.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "hardware/receivers/failure.h"
#include "hardware/receivers/input_loop.h"
#include "network/tcp_io.h"

namespace nivora {
namespace {

constexpr int ERR_NET_RECEIVER_TCP_SOCKET = 1249;

constexpr double CONNECT_TIMEOUT_S = 0.2;
constexpr double REPLY_TIMEOUT_S = 1.0;
constexpr int QUIET_FAILURES = 3;

ControlLink::Reply read_reply(Socket& socket) {
    ControlLink::Reply reply{};
    const double deadline = nvr_current_time() + REPLY_TIMEOUT_S;
    while (!input_stopping() && nvr_current_time() < deadline)
        if (socket.receive(reply, WAIT_SLICE_S).status != IoStatus::WOULD_BLOCK)
            break;
    return reply;
}

} // namespace

bool ControlLink::try_to_connect(Endpoint unit) {
    constexpr int NOTICE_WIDTH = 40;
    Socket socket = Socket::tcp();
    if (!socket
             .is_open()) // too many files open, or no networking for this program: the operator can see to it
        throw_error_text(ERR_NET_RECEIVER_TCP_SOCKET);
    const bool connected = socket.connect(unit, CONNECT_TIMEOUT_S);
    if (failures_ >= QUIET_FAILURES) {
        const std::string notice =
            connected ? "" : format("Trying to connect %d,  errno=%d", failures_, socket_errno());
        text_at_cell(1, 5, fit_text(notice, NOTICE_WIDTH));
        nvr_refresh_screen();
    }
    failures_ = connected ? 0 : failures_ + 1;
    if (connected)
        sockets_.push_back(std::move(socket));
    return connected;
}

ControlLink::Reply ControlLink::exchange(ByteView message) {
    send(message);
    let_units_act();
    return read_replies();
}

void ControlLink::send(ByteView message) {
    for (Socket& socket : sockets_) {
        if (input_stopping())
            throw Abandoned{};
        if (const int fault = net_tcp_send(socket, message); fault > 0)
            throw_error_text(
                fault); // the unit went away or hangs: its run or set-up ends, and the program goes on
        else if (fault < 0)
            throw Abandoned{};
    }
}

void ControlLink::let_units_act() {
    nvr_sleep(100'000);
}

ControlLink::Reply ControlLink::read_replies() {
    const Reply first = read_reply(sockets_.front());
    for (Socket& socket : std::span(sockets_).subspan(1))
        read_reply(socket);
    return first;
}

void ControlLink::say_farewell(ByteView message) {
    for (Socket& socket : sockets_)
        socket.send(message, WAIT_SLICE_S);
    let_units_act();
    // Closing on unread answers would reset the connection.
    Bytes answers(1024);
    for (Socket& socket : sockets_)
        socket.receive(answers);
}

} // namespace nivora
