#include "network/control_client.h"

#include "core/base/format.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "network/tcp_io.h"
#include "streams/input_block.h"
#include "streams/network_state.h"
#include "wideband/listening.h"

#include <algorithm>
#include <mutex>

namespace nivora {
namespace {

constexpr int ERR_SENDER_HUNG_UP = 1273;
constexpr int ERR_CONTROL_RECEIVE = 1274;

std::mutex connection_lock;
Socket connection;
std::vector<MilliHz> relayed_freqs;

/// Half a message would put every later one out of step, so a connection that cannot take it all is ended.
void send_at_once(ByteView report) {
    if (connection.is_open() && connection.send(report).bytes != report.size())
        connection.close();
}

void show_waiting(int waits) {
    constexpr int WAITS_PER_TEXT = 5;
    if (waits % WAITS_PER_TEXT == 0)
        text_at_cell(5, 8, format("WAITING FOR NETWORK %d   ", waits));
    nvr_refresh_screen();
    if (poll_key() != KEY_NONE)
        normalize_key();
}

} // namespace

void set_control_connection(Socket socket) {
    const std::scoped_lock guard(connection_lock);
    connection = std::move(socket);
    relayed_freqs.clear();
}

bool ask_sender(NetMessage request) {
    return net_tcp_send(connection, wire_words({request, -1}));
}

std::optional<Bytes> net_tcp_recv(std::size_t count) {
    constexpr double WAIT_S = 0.01;
    Bytes bytes(count);
    std::span<std::uint8_t> missing = bytes;
    for (int waits = 0; !missing.empty() && !kill_all_flag;) {
        const IoResult result = connection.receive(missing, WAIT_S);
        missing = missing.subspan(result.bytes);
        if (result.status == IoStatus::WOULD_BLOCK)
            show_waiting(++waits);
        else if (!result.done())
            nvrerr(result.status == IoStatus::CLOSED ? ERR_SENDER_HUNG_UP : ERR_CONTROL_RECEIVE);
    }
    return kill_all_flag ? std::nullopt : std::optional(std::move(bytes));
}

void report_listen_freqs() {
    listen_freq_sent_ms = block_time_ms;
    Bytes report = wire_words({NETMSG_LISTEN_FREQ, to_millihertz(mix1_freq[0])});
    const std::scoped_lock guard(connection_lock);
    if (!relayed_freqs.empty()) {
        append_le<std::int32_t>(report, NETMSG_FREQ_LIST);
        append_le<std::int32_t>(report, static_cast<std::int32_t>(relayed_freqs.size()));
        for (const MilliHz frequency : relayed_freqs)
            append_le<MilliHz>(report, frequency);
    }
    send_at_once(report);
}

void report_removed_freq(MilliHz frequency) {
    const std::scoped_lock guard(connection_lock);
    send_at_once(wire_words({NETMSG_REMOVE_FREQ, frequency}));
}

void set_relayed_freqs(std::vector<MilliHz> frequencies) {
    frequencies.resize(std::min<std::size_t>(frequencies.size(), MAX_LISTED_FREQS));
    const std::scoped_lock guard(connection_lock);
    relayed_freqs = std::move(frequencies);
}

} // namespace nivora
