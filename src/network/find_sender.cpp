/*
 * Finds a sending station and learns what its stream holds, while the operator watches and can
 * leave. The steps run in a fixed order, each using what the one before stored in net_sender or
 * the socket table: the stream gives the port, the first usable datagram gives the address, and
 * the control connection to that address gives the description. A refusal shows its reason, sets
 * mode_result and returns false, which stops the chain. The two refuse functions are also there
 * for other code.
 */
#include "network/find_sender.h"

#include "core/base/format.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "network/control_client.h"
#include "network/sockets.h"

namespace nivora {
namespace {

constexpr int ERR_NO_SUCH_RECEIVE_FORMAT = 1253;
constexpr int ERR_RECEIVE_SOCKET = 1266;
constexpr int ERR_RECEIVE_PORT = 1267;
constexpr int ERR_MULTICAST_JOIN = 1268;
constexpr int ERR_WAIT_ABANDONED = 1269;
constexpr int ERR_BAD_STREAM_DESCRIPTION = 1272;

// Serves both as the longest wait for one datagram and as the pause between attempts to connect.
constexpr double RETRY_S = 0.1;

bool operator_keeps_waiting() {
    // Refreshing here shows whatever the waiting loops have written since their last round.
    nvr_refresh_screen();
    if (kill_all_flag)
        return false;
    // Any key ends the wait, and refuse_run then makes the result false. When the program is
    // ending, false comes without an error text.
    return poll_key() == KEY_NONE || refuse_run(ERR_WAIT_ABANDONED); // with what to look at
}

bool choose_stream() {
    // The receive bits as a whole must equal the flag of one stream; a combination that no entry
    // has is refused.
    for (int stream = 0; stream < STREAM_COUNT; ++stream)
        if (net_streams[stream].receive_flag == (ui.network_flag & NET_RECEIVE_BITS)) {
            net_sender.stream = static_cast<StreamId>(stream);
            return true;
        }
    return refuse_run(ERR_NO_SUCH_RECEIVE_FORMAT);
}

bool open_inlet(const std::string& address, int port) {
    text_at_cell(0, 1, format("Listening to network for %s RX input", net_streams[net_sender.stream].name));
    text_at_cell(0, 2, format("Group %s,  port %d", address.c_str(), port));
    const IpAddress group = parse_ip_address(address).value_or(IpAddress{});
    // A reference into the table, so the socket outlives this function and stays there after a
    // refusal too.
    Socket& inlet = net_socket_table.inlet = Socket::udp();
    // Address reuse must be set before bind to have an effect on it.
    if (!inlet.set_buffer_sizes(131072, 8192) || !inlet.reuse_address())
        return refuse_run(ERR_RECEIVE_SOCKET);
    if (!inlet.bind({.port = port}))
        return refuse_run(ERR_RECEIVE_PORT);
    // Only a multicast address needs joining; with another one the bound port is enough.
    return !group.is_multicast() || inlet.join_group(group) || refuse_run(ERR_MULTICAST_JOIN);
}

bool await_first_datagram() {
    // One byte more than a datagram, so that an overlong one shows up as 1417 bytes rather than
    // being cut to the 1416 that would pass.
    std::array<std::uint8_t, DATAGRAM_BYTES + 1> bytes;
    // The counter goes from 999 back to 0, and the blanks printed after it wipe the longer number.
    for (int tries = 0; operator_keeps_waiting(); tries = (tries + 1) % 1000) {
        Endpoint origin;
        const IoResult result = net_socket_table.inlet.receive_from(bytes, origin, RETRY_S);
        // A timeout and a receive error are treated alike: the count is shown and the wait goes
        // on.
        if (!result.done()) {
            text_at_cell(5, 0, format("%d   ", tries));
        } else if (result.bytes != DATAGRAM_BYTES) {
            text_at_cell(1, 4,
                         format("NET RX ERROR %d    received %d expected %d", tries, int(result.bytes),
                                DATAGRAM_BYTES));
        } else if (const DatagramHeader header = decode_datagram(bytes).header; header.has_usable_tuning()) {
            // The first origin with the right size and usable tuning becomes the sender; the
            // control connection goes to its address.
            net_sender.address = origin.address;
            net_sender.first_header = header;
            return true;
        } else {
            text_at_cell(1, 4,
                         format("NET RX ERROR %d    %s sends centre frequency %g MHz, direction %d", tries,
                                origin.address.text().c_str(), header.frequency_mhz, int(header.direction)));
        }
    }
    return false;
}

bool connect_to_sender() {
    constexpr double CONNECT_LIMIT_S = 1;
    clear_rows(4, 4);
    text_at_cell(1, 4,
                 format("received %s data from   %s", net_streams[net_sender.stream].name,
                        net_sender.address.text().c_str()));
    for (int attempts = 1; operator_keeps_waiting(); ++attempts) {
        // Each attempt gets a new socket, as one whose connect has failed cannot be relied on for
        // another.
        Socket socket = Socket::tcp();
        if (socket.connect({net_sender.address, CONTROL_PORT}, CONNECT_LIMIT_S)) {
            set_control_connection(std::move(socket));
            return true;
        }
        // Read before anything else is called, since later calls may overwrite the error number.
        const int reason = socket_errno();
        text_at_cell(1, 5, format("Trying to connect %d,  errno=%d", attempts, reason));
        // The pause is 100000 microseconds. With the connect limit of 1 s, a key press is noticed
        // after about 1.1 s at worst.
        nvr_sleep(static_cast<int>(1e6 * RETRY_S));
    }
    return false;
}

NetMessage description_request() {
    switch (net_sender.stream) {
    case STREAM_BASEB16: return NETMSG_GET_BASEB16_INFO;
    case STREAM_BASEB24: return NETMSG_GET_BASEB24_INFO;
    case STREAM_TIMF2: return NETMSG_GET_TIMF2_INFO;
    // The three raw streams and FFT1 share this request; for FFT1, decode also checks the FFT
    // words of the answer.
    default: return NETMSG_GET_RAW_INFO;
    }
}

/// A rate that no input has would make rings that do not fit, so the run ends with the reason.
bool refuse_rate(int rate) {
    nvr_clear_screen();
    text_at_cell(5, 8,
                 format("The sending station %s says its sampling rate is %d Hz.",
                        net_sender.address.text().c_str(), rate));
    text_at_cell(5, 9, format("No input is faster than %d Hz.", HIGHEST_INPUT_RATE));
    text_at_cell(5, 11, PRESS_ANY_KEY);
    await_key();
    mode_result = RESULT_OPEN_FAILED;
    return false;
}

bool fetch_description() {
    clear_rows(5, 5);
    text_at_cell(1, 5, "Connect sucessful !!");
    text_at_cell(1, 6, "Waiting for mode info");
    const auto answer =
        ask_sender(description_request()) ? net_tcp_recv(StreamDescription::BYTES) : std::nullopt;
    if (!answer)
        return false; // the operator or the time limit has ended the run
    const auto description = StreamDescription::decode(*answer, net_sender.stream);
    if (!description)
        return refuse_from_sender(ERR_BAD_STREAM_DESCRIPTION);
    // The rate is judged apart from decode, so that the operator gets to see the offending number.
    if (!is_possible_rate(description->format.rate))
        return refuse_rate(description->format.rate);
    // Stored only after both checks, so a refused description never reaches net_sender.
    net_sender.description = *description;
    return true;
}

} // namespace

bool refuse_run(int error) {
    nvr_clear_screen();
    show_error_text(2, error);
    mode_result = RESULT_OPEN_FAILED;
    // The constant false lets a caller write `condition || refuse_run(error)` as its result.
    return false;
}

bool refuse_from_sender(int error) {
    nvr_clear_screen();
    // The address takes row 0 and the error text starts at row 2, so neither covers the other.
    text_at_cell(0, 0, format("From the sending station %s:", net_sender.address.text().c_str()));
    show_error_text(2, error);
    mode_result = RESULT_OPEN_FAILED;
    return false;
}

bool find_sender(const std::string& address, int base_port) {
    // The port is the base port plus the stream's number: with a base of 50000, STREAM_RAW24
    // listens on 50002.
    return choose_stream() && open_inlet(address, base_port + net_sender.stream) && await_first_datagram() &&
           connect_to_sender() && fetch_description();
}

} // namespace nivora
