#pragma once

#include "core/base/little_endian.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// IPv4 sockets. No call blocks for longer than the time it is given, and none raises a signal.
namespace nivora {

/// The default is "any local address".
struct IpAddress {
    std::array<std::uint8_t, 4> octets{};

    bool is_multicast() const { return octets[0] >= 224 && octets[0] <= 239; }
    std::string text() const;
    bool operator==(const IpAddress&) const = default;
};

/// Exactly four decimal numbers below 256 with dots between them. Leading zeros do not mean octal.
std::optional<IpAddress> parse_ip_address(std::string_view text);

struct Endpoint {
    IpAddress address;
    int port = 0;
};

enum class IoStatus {
    DONE,
    WOULD_BLOCK, ///< nothing could be moved in the time given
    CLOSED,      ///< the peer has ended the connection
    FAILED,      ///< see socket_errno
};

struct IoResult {
    IoStatus status = IoStatus::FAILED;
    std::size_t bytes = 0;

    bool done() const { return status == IoStatus::DONE; }
};

/// The system's number for the latest failure on this thread.
int socket_errno();

/// Nothing was there, or a caller gave up before it was taken: the next attempt may well succeed.
bool is_passing_failure(int error);

/// The system's own words for a failure, such as "Too many open files".
std::string socket_error_text(int error);

class Socket {
public:
    /// Test is_open on the result.
    static Socket udp();
    static Socket tcp();

    Socket() = default;
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    ~Socket() { close(); }

    bool is_open() const { return descriptor_ >= 0; }
    void close();

    bool reuse_address();
    bool allow_broadcast();
    bool set_buffer_sizes(int receive_bytes, int send_bytes);

    /// Port 0 takes any free one.
    bool bind(Endpoint local);
    int local_port() const;

    /// Receives this group, and no other that somebody on the machine has joined.
    bool join_group(IpAddress group);

    bool listen(int backlog);
    /// The next waiting connection, or a closed socket.
    Socket accept();

    /// After a failure the socket is spent: make a new one for the next attempt.
    bool connect(Endpoint remote, double timeout_s);

    /// A stream may take fewer bytes than it is offered.
    IoResult send(ByteView bytes, double timeout_s = 0);
    IoResult send_to(ByteView datagram, Endpoint remote);

    /// Gives what has arrived, at most a buffer full; the rest of a longer datagram is lost.
    IoResult receive(std::span<std::uint8_t> buffer, double timeout_s = 0);
    IoResult receive_from(std::span<std::uint8_t> buffer, Endpoint& sender, double timeout_s = 0);

    struct Interest {
        const Socket* socket;
        bool read = true;
        bool write = false;
    };

    /// Waits until one of the sockets is ready for what is asked of it. Closed sockets never are.
    static bool wait_for_any(std::span<const Interest> interests, double timeout_s);

private:
    explicit Socket(int descriptor) : descriptor_(descriptor) {}

    int descriptor_ = -1;
};

} // namespace nivora
