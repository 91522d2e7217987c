#include "network/tcp_io.h"

#include "core/threads/kill.h"

namespace nivora {
namespace {

constexpr int ERR_TCP_SEND_FAILED = 1101;
constexpr int ERR_TCP_PEER_TAKES_NOTHING = 1264;

} // namespace

int net_tcp_send(Socket& socket, ByteView bytes) {
    constexpr double WAIT_S = 0.01;
    constexpr int MAX_WAITS = 500;
    // The first attempt is made even while the program is ending: it may be what stops a receiver.
    for (int waits = 0; !bytes.empty();) {
        const IoResult result = socket.send(bytes, WAIT_S);
        bytes = bytes.subspan(result.bytes);
        if (result.status == IoStatus::FAILED)
            return ERR_TCP_SEND_FAILED;
        if (result.bytes == 0 && ++waits > MAX_WAITS)
            return ERR_TCP_PEER_TAKES_NOTHING;
        if (kill_all_flag)
            return -1;
    }
    return 0;
}

} // namespace nivora
