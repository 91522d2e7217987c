/*
 * Serves the control connections of the receiving stations in passes, without a thread per client.
 * Each pass waits for activity, lets each client send, receive and have its whole messages acted
 * on, drops those that failed, and then takes at most one new caller. Listening frequencies end up
 * in frequencies_, while other requests go to the station callback, whose answer becomes the
 * client's unsent bytes. The class takes no lock, so its calls must not overlap.
 */
#include "network/control_server.h"

#include <utility>

namespace nivora {
namespace {

void drop_front(Bytes& bytes, std::size_t count) {
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

bool is_usable(IoResult result) {
    // A socket that would block is merely not ready; any other unfinished result ends the
    // connection.
    return result.done() || result.status == IoStatus::WOULD_BLOCK;
}

// Both move what can be moved at once, and give false when the connection is over.

bool send_some(Socket& socket, Bytes& unsent) {
    if (unsent.empty())
        return true;
    const IoResult result = socket.send(unsent);
    // After a partial send the rest moves to the front, where the next pass goes on with it.
    drop_front(unsent, result.bytes);
    return is_usable(result);
}

bool receive_some(Socket& socket, Bytes& received) {
    std::array<std::uint8_t, 256> buffer;
    const IoResult result = socket.receive(buffer);
    // One call takes at most 256 bytes, and only the part of the buffer that was filled is copied.
    received.insert(received.end(), buffer.begin(), buffer.begin() + result.bytes);
    return is_usable(result);
}

} // namespace

ControlServer::ControlServer(Socket listener, Station station)
    : listener_(std::move(listener)), station_(std::move(station)) {}

void ControlServer::serve(double now, double timeout_s) {
    await_activity(now, timeout_s);
    for (auto client = clients_.begin(); client != clients_.end();) {
        if (serve_client(*client, now)) {
            ++client;
        } else {
            // The frequency is withdrawn before the erase, which destroys the client that holds
            // it.
            net_remove_client_freq(client->frequency);
            client = clients_.erase(client);
        }
    }
    // Callers come after the clean-up, so a place freed in this pass can be filled at once.
    take_caller(now);
}

void ControlServer::take_caller(double now) {
    if (!listener_.is_open() || now < accept_again_)
        return;
    Socket caller = listener_.accept();
    if (!caller.is_open()) {
        // A passing failure sets no pause and no error number; the next pass simply tries again.
        if (const int error = socket_errno(); !is_passing_failure(error)) {
            accept_error_ = error;
            accept_again_ = now + ACCEPT_PAUSE_S;
        }
        return;
    }
    accept_error_ = 0;
    // With 16 clients the caller has still been accepted, but its socket is dropped on return.
    // That takes it off the listener's queue, and the caller finds its connection ended.
    if (clients_.size() < MAX_CLIENTS)
        clients_.push_back({std::move(caller)});
}

std::vector<MilliHz> ControlServer::listening_freqs(double now, bool relayed) {
    std::vector<MilliHz> own;
    // A client counts only while its last NETMSG_LISTEN_FREQ is no older than LIFETIME. Two
    // clients on one frequency both appear in `own`, whereas the shared list merges them.
    for (const Client& client : clients_)
        if (client.frequency >= 0 && now - client.heard_time <= FrequencyList::LIFETIME) {
            own.push_back(client.frequency);
            frequencies_.report(client.frequency, client.heard_time); // a neighbour may have removed it
        }
    return relayed ? frequencies_.current(now) : own;
}

void ControlServer::await_activity(double now, double timeout_s) const {
    std::vector<Socket::Interest> interests;
    // During the pause the listener is left out, or the caller still waiting there would end each
    // wait immediately.
    if (now >= accept_again_)
        interests.push_back({&listener_});
    for (const Client& client : clients_)
        interests.push_back({&client.socket, client.unsent.empty(), !client.unsent.empty()});
    Socket::wait_for_any(interests, timeout_s);
}

/// False when the client is gone or has broken the protocol.
bool ControlServer::serve_client(Client& client, double now) {
    // Reads once, then works through the whole messages held. If 20 bytes hold two plain messages
    // without answers, both are handled and 4 bytes stay for the next pass.
    if (client.unsent.empty() && !receive_some(client.socket, client.received))
        return false;
    for (;;) {
        if (!send_some(client.socket, client.unsent))
            return false;
        // The answer is still on its way. Further messages wait in `received`, so there is never
        // more than one answer to store.
        if (!client.unsent.empty())
            return true;
        const std::optional<std::size_t> taken = take_message(client, now);
        if (!taken || *taken == 0)
            return taken.has_value();
        drop_front(client.received, *taken);
    }
}

/// Gives the length of the message that it has acted on, 0 when none is whole yet, or nothing for a bad one.
std::optional<std::size_t> ControlServer::take_message(Client& client, double now) {
    const ByteView bytes = client.received;
    std::size_t length = CONTROL_MESSAGE_BYTES;
    if (bytes.size() < length)
        return 0;
    const auto code = static_cast<NetMessage>(get_le<std::int32_t>(bytes, 0));
    const auto value = get_le<std::int32_t>(bytes, 4);

    switch (code) {
    case NETMSG_REMOVE_FREQ: net_remove_client_freq(value); break;
    case NETMSG_LISTEN_FREQ:
        if (value != client.frequency)
            net_remove_client_freq(std::exchange(client.frequency, value));
        client.heard_time = now;
        break;
    case NETMSG_FREQ_LIST:
        // Checked before the length is computed, so a negative count cannot turn into a huge
        // unsigned size.
        if (value < 1 || value > MAX_LISTED_FREQS)
            return std::nullopt;
        // Three frequencies need 8 + 12 = 20 bytes. Nothing is reported until they are all there,
        // since the message is read again from its start next time.
        if (bytes.size() < length + value * sizeof(MilliHz))
            return 0;
        for (int i = 0; i < value; ++i, length += sizeof(MilliHz))
            frequencies_.report(get_le<MilliHz>(bytes, length), now);
        break;
    // Overwriting is right because serve_client gets here only with `unsent` empty.
    default: client.unsent = station_(code, value);
    }
    return length;
}

/// The station hears of it, since it may have a sender of its own to tell.
void ControlServer::net_remove_client_freq(MilliHz frequency) {
    if (frequency < 0)
        return;
    frequencies_.remove(frequency);
    // The station's return value is dropped: a removal gets no answer.
    station_(NETMSG_REMOVE_FREQ, frequency);
}

} // namespace nivora
