// The control channel. A client on the loopback interface sends the input to the sending station's server;
// and the first bytes of the input are also taken as the answer that describes a stream, as the receiving
// station understands it.
#include "core/platform/socket.h"
#include "fuzz/fuzz_support.h"
#include "network/control_protocol.h"
#include "network/control_server.h"

#include <cstdlib>

using namespace nivora;

namespace {

constexpr IpAddress LOOPBACK{{127, 0, 0, 1}};
constexpr double NOW = 100;

int port = 0;

Socket listener() {
    Socket socket = Socket::tcp();
    if (!socket.is_open() || !socket.bind({LOOPBACK}) || !socket.listen(4))
        std::abort();
    port = socket.local_port();
    return socket;
}

/// Answers the requests for a description with one of a 96 kHz I/Q stream.
Bytes station(NetMessage code, std::int32_t) {
    if (code == NETMSG_REMOVE_FREQ || code == NETMSG_SET_FREQ)
        return {};
    return StreamDescription{.format = {.mode = IQ_DATA, .rf_channels = 1, .ad_channels = 2, .rate = 96000},
                             .unit_bytes = 4096}
        .encode();
}

ControlServer& server() {
    static ControlServer server(listener(), station);
    return server;
}

void drain(Socket& client) {
    std::array<std::uint8_t, 4096> answers;
    while (client.receive(answers).done()) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Seeds::write_if_asked([](fuzz::Seeds& seeds) {
        seeds.add(station(NETMSG_GET_RAW_INFO, 0));
        seeds.add(wire_words({NETMSG_GET_RAW_INFO, 0, NETMSG_LISTEN_FREQ, 5000, NETMSG_GET_FFT1_INFO, 0}));
        seeds.add(wire_words({NETMSG_FREQ_LIST, 3, 1000, 2000, 3000, NETMSG_REMOVE_FREQ, 2000}));
        seeds.add(wire_words({NETMSG_SET_FREQ, 14070000, NETMSG_GET_FILTER_CORR, 0, NETMSG_GET_IQ_CORR, 0}));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes(data, size);
    if (size >= StreamDescription::BYTES)
        for (int stream = 0; stream < STREAM_COUNT; ++stream)
            StreamDescription::decode(bytes, static_cast<StreamId>(stream));

    ControlServer& control = server();
    Socket client = Socket::tcp();
    if (!client.is_open() || !client.connect({LOOPBACK, port}, 5))
        std::abort();
    for (std::size_t sent = 0; sent < size;) {
        const IoResult result = client.send(bytes.subspan(sent), 1);
        if (!result.done() && result.status != IoStatus::WOULD_BLOCK)
            break;
        sent += result.bytes;
        control.serve(NOW, 0);
        drain(client);
    }
    for (int round = 0; round < 4; ++round) {
        control.serve(NOW, 0.001);
        drain(client);
    }
    control.listening_freqs(NOW, true);
    client.close();
    for (int round = 0; round < 1000 && control.client_count() > 0; ++round)
        control.serve(NOW, 0.001);
    return 0;
}
