#include "hardware/net_receivers/openhpsdr.h"

#include "core/platform/socket.h"
#include "hardware/receivers/dialogue.h"

#include <cstdio>

namespace nivora {
namespace {

constexpr int ERR_OPENHPSDR_SOCKET = 341249;

/// Protocol version 2: a sequence number of 0, the discovery command, and zeros.
void broadcast_discovery() {
    constexpr std::array<std::uint8_t, 60> DISCOVERY{0, 0, 0, 0, 0x02};
    constexpr Endpoint EVERYBODY{{{255, 255, 255, 255}}, 1024};
    Socket socket = Socket::udp();
    require(socket.is_open(), ERR_OPENHPSDR_SOCKET);
    // A computer off the network, or one whose rules forbid broadcasts, is for the operator to mend.
    if (!socket.allow_broadcast() || socket.send_to(DISCOVERY, EVERYBODY).bytes != DISCOVERY.size()) {
        say_lines(5, 5,
                  {"The OpenHPSDR discovery could not be sent.",
                   "See that this computer is on a network that allows broadcasts,", "then try again."});
        press_any_key(5, 9);
        throw Abandoned{};
    }
    std::fputs("\nOK\n", stderr);
}

} // namespace

void openhpsdr_setup() {
    run_dialogue(broadcast_discovery);
}

int openhpsdr_show_parms(int&) {
    return 0;
}

void openhpsdr_input() {}

} // namespace nivora
