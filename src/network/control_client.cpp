/*
 * Keeps the one connection to the sending station and serves two phases with it. During set-up,
 * ask_sender writes a request and net_tcp_recv collects the answer; a wait that fails or is left
 * sets mode_result, which ends the run. During the run, the report functions send under
 * connection_lock, and a report that cannot leave whole closes the connection while reception goes
 * on. The set-up functions take no lock, so they belong before the reports start.
 */
#include "network/control_client.h"

#include "core/base/format.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "network/find_sender.h"
#include "network/sockets.h"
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
    // Once closed, the connection fails the is_open test, so later reports do nothing until
    // set_control_connection brings a new one. The caller holds connection_lock.
    if (connection.is_open() && connection.send(report).bytes != report.size())
        connection.close();
}

/// False when the operator has left the wait with X.
bool show_waiting(int waits) {
    constexpr int WAITS_PER_TEXT = 5;
    // With full waits of 0.01 s, the text changes about every 0.05 s. The keyboard is still looked
    // at on each call, and a key other than X is passed over.
    if (waits % WAITS_PER_TEXT == 0)
        text_at_cell(5, 8, format("WAITING FOR NETWORK %d   ", waits));
    nvr_refresh_screen();
    return poll_key() == KEY_NONE || normalize_key() != 'X';
}

/// A sender that took the connection but keeps its answer to itself ends the run, not the program.
void give_up_on_silent_sender() {
    nvr_clear_screen();
    text_at_cell(5, 8,
                 format("The sending station %s has not answered for %d seconds.",
                        net_sender.address.text().c_str(), CONTROL_ANSWER_LIMIT_S));
    text_at_cell(5, 9, format("It took the control connection on port %d, but it is", CONTROL_PORT));
    text_at_cell(5, 10, "another program, an incompatible version, or hung.");
    text_at_cell(5, 12, PRESS_ANY_KEY);
    await_key();
}

} // namespace

void set_control_connection(Socket socket) {
    const std::scoped_lock guard(connection_lock);
    connection = std::move(socket);
    // Frequencies kept for the previous connection must not reach the new sender.
    relayed_freqs.clear();
}

bool ask_sender(NetMessage request) {
    // The request carries no value, so -1 fills the second word. A positive fault puts its error
    // text on the screen and ends the run; a negative one only gives false.
    const int fault = net_tcp_send(connection, wire_words({request, -1}));
    return fault > 0 ? refuse_run(fault) : fault == 0;
}

std::optional<Bytes> net_tcp_recv(std::size_t count) {
    constexpr double WAIT_S = 0.01;
    Bytes bytes(count);
    // The part of `bytes` still to be filled. It points into the vector, which therefore must not
    // be resized inside the loop.
    std::span<std::uint8_t> missing = bytes;
    double last_heard = nvr_current_time();
    for (int waits = 0; !missing.empty() && !kill_all_flag && mode_result == RESULT_NONE;) {
        const IoResult result = connection.receive(missing, WAIT_S);
        missing = missing.subspan(result.bytes);
        // The time limit counts from the last bytes received, not from the request: an answer that
        // trickles in may take longer than CONTROL_ANSWER_LIMIT_S in all.
        if (result.bytes > 0)
            last_heard = nvr_current_time();
        if (result.status == IoStatus::WOULD_BLOCK) {
            if (!show_waiting(++waits)) {
                mode_result = RESULT_MAIN_MENU;
            } else if (nvr_current_time() - last_heard > CONTROL_ANSWER_LIMIT_S) {
                give_up_on_silent_sender();
                mode_result = RESULT_OPEN_FAILED;
            }
        } else if (!result.done()) {
            // Most often a sender that has as many clients as it serves, and drops the next: a wait mends it.
            refuse_run(result.status == IoStatus::CLOSED ? ERR_SENDER_HUNG_UP : ERR_CONTROL_RECEIVE);
        }
    }
    // Only the missing bytes decide: an answer completed just as the program is told to end is
    // still returned.
    return missing.empty() ? std::optional(std::move(bytes)) : std::nullopt;
}

void report_listen_freqs() {
    listen_freq_sent_ms = block_time_ms;
    Bytes report = wire_words({NETMSG_LISTEN_FREQ, to_millihertz(mix1_freq[0])});
    const std::scoped_lock guard(connection_lock);
    // An empty list is left out, since the server drops a client whose count is below 1. With
    // three relayed frequencies the report is 8 + 8 + 12 = 28 bytes, sent in one piece.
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
    // A server refuses a list of more than MAX_LISTED_FREQS and ends the connection, so the
    // frequencies beyond the first 15 are cut here.
    frequencies.resize(std::min<std::size_t>(frequencies.size(), MAX_LISTED_FREQS));
    const std::scoped_lock guard(connection_lock);
    relayed_freqs = std::move(frequencies);
}

} // namespace nivora
