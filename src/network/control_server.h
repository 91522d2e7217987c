#pragma once

#include "core/platform/socket.h"
#include "network/frequency_list.h"

#include <functional>

namespace nivora {

/// The sending station's end of the control channel. It never waits for one client: whatever a client does,
/// it can lose only its own connection.
class ControlServer {
public:
    static constexpr std::size_t MAX_CLIENTS = 16;

    /// Carries out a message that concerns the station, and gives the answer, if there is one.
    using Station = std::function<Bytes(NetMessage code, std::int32_t value)>;

    /// With a closed socket the server only idles.
    ControlServer(Socket listener, Station station);

    /// A waiting caller that cannot be taken, for want of descriptors say, keeps the listener readable; the
    /// server then leaves it alone for this long rather than try again at once.
    static constexpr double ACCEPT_PAUSE_S = 1;

    /// Waits at most `timeout_s` for anything to happen, and deals with it. `now` is in seconds.
    void serve(double now, double timeout_s);

    /// The system's number for why the last caller could not be taken, or 0 once one has been.
    int accept_error() const { return accept_error_; }

    int client_count() const { return static_cast<int>(clients_.size()); }

    /// Those of the clients themselves, and with `relayed` also those that they report for others.
    std::vector<MilliHz> listening_freqs(double now, bool relayed);

private:
    struct Client {
        Socket socket;
        Bytes received; ///< not yet a whole message
        Bytes unsent;   ///< of the last answer; until it has left, the client is not listened to
        MilliHz frequency = NOT_LISTENING;
        double heard_time = 0;
    };

    void await_activity(double now, double timeout_s) const;
    void take_caller(double now);
    bool serve_client(Client& client, double now);
    std::optional<std::size_t> take_message(Client& client, double now);
    void net_remove_client_freq(MilliHz frequency);

    Socket listener_;
    Station station_;
    std::vector<Client> clients_;
    FrequencyList frequencies_;
    int accept_error_ = 0;
    double accept_again_ = 0; ///< s, on the clock of `now`
};

} // namespace nivora
