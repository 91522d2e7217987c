#include "core/platform/socket.h"

#include "core/base/format.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nivora {
namespace {

constexpr int SOCKET_FLAGS = SOCK_NONBLOCK | SOCK_CLOEXEC;

in_addr to_system(IpAddress address) {
    return std::bit_cast<in_addr>(address.octets);
}

/// An address in the form that the socket calls take and fill.
struct SystemAddress {
    sockaddr_in inet{};
    socklen_t size = sizeof inet;

    SystemAddress() = default;
    explicit SystemAddress(Endpoint endpoint) {
        inet.sin_family = AF_INET;
        inet.sin_addr = to_system(endpoint.address);
        inet.sin_port = htons(static_cast<std::uint16_t>(endpoint.port));
    }

    sockaddr* generic() { return reinterpret_cast<sockaddr*>(&inet); }
    Endpoint endpoint() const { return {std::bit_cast<IpAddress>(inet.sin_addr), ntohs(inet.sin_port)}; }
};

template <class Value>
bool set_option(int descriptor, int level, int name, Value value) {
    return setsockopt(descriptor, level, name, &value, sizeof value) == 0;
}

bool wait_until_ready(std::span<pollfd> descriptors, double timeout_s) {
    int ready = 0;
    do
        ready = poll(descriptors.data(), descriptors.size(), static_cast<int>(std::ceil(timeout_s * 1000)));
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

bool wait_until_ready(int descriptor, short event, double timeout_s) {
    pollfd watched{descriptor, event, 0};
    return wait_until_ready({&watched, 1}, timeout_s);
}

/// Runs a send or receive call, and once more if the socket becomes ready for it in time.
template <class Call>
IoResult transfer(int descriptor, short event, double timeout_s, Call call) {
    for (;;) {
        const ssize_t count = call();
        if (count >= 0)
            return {IoStatus::DONE, static_cast<std::size_t>(count)};
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return {IoStatus::FAILED};
        if (timeout_s <= 0 || !wait_until_ready(descriptor, event, std::exchange(timeout_s, 0)))
            return {IoStatus::WOULD_BLOCK};
    }
}

} // namespace

std::string IpAddress::text() const {
    return format("%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
}

std::optional<IpAddress> parse_ip_address(std::string_view text) {
    IpAddress address;
    const char* next = text.data();
    const char* const end = next + text.size();
    for (std::size_t i = 0; i < address.octets.size(); ++i) {
        if (i > 0 && (next == end || *next++ != '.'))
            return std::nullopt;
        const auto [rest, error] = std::from_chars(next, end, address.octets[i]);
        if (error != std::errc{} || rest - next > 3)
            return std::nullopt;
        next = rest;
    }
    return next == end ? std::optional(address) : std::nullopt;
}

int socket_errno() {
    return errno;
}

bool is_passing_failure(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED;
}

std::string socket_error_text(int error) {
    return std::strerror(error);
}

Socket Socket::udp() {
    return Socket(socket(AF_INET, SOCK_DGRAM | SOCKET_FLAGS, 0));
}

Socket Socket::tcp() {
    Socket result(socket(AF_INET, SOCK_STREAM | SOCKET_FLAGS, 0));
    if (result.is_open()) // every connection here carries short control messages
        set_option(result.descriptor_, IPPROTO_TCP, TCP_NODELAY, 1);
    return result;
}

Socket::Socket(Socket&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

void Socket::close() {
    const int earlier_failure = errno;
    if (is_open())
        ::close(std::exchange(descriptor_, -1));
    errno = earlier_failure;
}

bool Socket::reuse_address() {
    return set_option(descriptor_, SOL_SOCKET, SO_REUSEADDR, 1);
}

bool Socket::allow_broadcast() {
    return set_option(descriptor_, SOL_SOCKET, SO_BROADCAST, 1);
}

bool Socket::set_buffer_sizes(int receive_bytes, int send_bytes) {
    return set_option(descriptor_, SOL_SOCKET, SO_RCVBUF, receive_bytes) &&
           set_option(descriptor_, SOL_SOCKET, SO_SNDBUF, send_bytes);
}

bool Socket::bind(Endpoint local) {
    set_option(descriptor_, IPPROTO_IP, IP_MULTICAST_ALL, 0);
    SystemAddress address(local);
    return ::bind(descriptor_, address.generic(), address.size) == 0;
}

int Socket::local_port() const {
    SystemAddress address;
    return getsockname(descriptor_, address.generic(), &address.size) == 0 ? address.endpoint().port : 0;
}

bool Socket::join_group(IpAddress group) {
    return set_option(descriptor_, IPPROTO_IP, IP_ADD_MEMBERSHIP, ip_mreq{to_system(group), to_system({})});
}

bool Socket::listen(int backlog) {
    return ::listen(descriptor_, backlog) == 0;
}

Socket Socket::accept() {
    return Socket(accept4(descriptor_, nullptr, nullptr, SOCKET_FLAGS));
}

bool Socket::connect(Endpoint remote, double timeout_s) {
    SystemAddress address(remote);
    if (::connect(descriptor_, address.generic(), address.size) == 0)
        return true;
    if (errno != EINPROGRESS && errno != EINTR)
        return false;
    int outcome = ETIMEDOUT;
    socklen_t size = sizeof outcome;
    if (wait_until_ready(descriptor_, POLLOUT, timeout_s))
        getsockopt(descriptor_, SOL_SOCKET, SO_ERROR, &outcome, &size);
    errno = outcome;
    return outcome == 0;
}

IoResult Socket::send(ByteView bytes, double timeout_s) {
    return transfer(descriptor_, POLLOUT, timeout_s,
                    [&] { return ::send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
}

IoResult Socket::send_to(ByteView datagram, Endpoint remote) {
    SystemAddress address(remote);
    return transfer(descriptor_, POLLOUT, 0, [&] {
        return sendto(descriptor_, datagram.data(), datagram.size(), MSG_NOSIGNAL, address.generic(),
                      address.size);
    });
}

IoResult Socket::receive(std::span<std::uint8_t> buffer, double timeout_s) {
    const IoResult result = transfer(descriptor_, POLLIN, timeout_s,
                                     [&] { return recv(descriptor_, buffer.data(), buffer.size(), 0); });
    return result.done() && result.bytes == 0 && !buffer.empty() ? IoResult{IoStatus::CLOSED} : result;
}

IoResult Socket::receive_from(std::span<std::uint8_t> buffer, Endpoint& sender, double timeout_s) {
    SystemAddress address;
    const IoResult result = transfer(descriptor_, POLLIN, timeout_s, [&] {
        return recvfrom(descriptor_, buffer.data(), buffer.size(), 0, address.generic(), &address.size);
    });
    if (result.done())
        sender = address.endpoint();
    return result;
}

bool Socket::wait_for_any(std::span<const Interest> interests, double timeout_s) {
    std::vector<pollfd> descriptors;
    descriptors.reserve(interests.size());
    for (const Interest& interest : interests) {
        const int events = (interest.read ? POLLIN : 0) | (interest.write ? POLLOUT : 0);
        descriptors.push_back({interest.socket->descriptor_, static_cast<short>(events), 0});
    }
    return wait_until_ready(descriptors, timeout_s);
}

} // namespace nivora
