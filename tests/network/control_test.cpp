/*
 * Exercises the control server through real loopback sockets, then the decoding of stream
 * descriptions and the conversion to millihertz. The server works only while a test calls serve(),
 * so a client sends first and the helpers then run the server until the expected effect shows. Its
 * clock is the `now` handed to it, which lets the tests step over lifetimes and pauses without
 * waiting for them.
 */
#include "network/control_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace nivora {
namespace {

constexpr IpAddress LOOPBACK{{127, 0, 0, 1}};
using Freqs = std::vector<MilliHz>;

/// A server on a free port of the loopback interface, whose station answers with as many bytes as it is asked
/// for.
struct ControlChannel : testing::Test {
    // Binds without naming a port and then asks the socket which one it got, for connect() to use.
    Socket listen() {
        Socket socket = Socket::tcp();
        EXPECT_TRUE(socket.bind({LOOPBACK}) && socket.listen(32));
        port = socket.local_port();
        return socket;
    }

    // The connection completes in the listener's backlog, so this returns before the server has
    // accepted the caller.
    Socket connect() const {
        Socket socket = Socket::tcp();
        EXPECT_TRUE(socket.connect({LOOPBACK, port}, 30));
        return socket;
    }

    template <class Condition>
    bool serve_until(Condition condition) {
        return wait_until([&] {
            server.serve(now, 0);
            return condition();
        });
    }

    // The order counts too, since whole vectors are compared.
    bool comes_to_list(const Freqs& frequencies) {
        return serve_until([&] { return server.listening_freqs(now, true) == frequencies; });
    }

    // Waits for whatever comes first, data or the end of the connection. At most 64 bytes are
    // taken, so a longer answer is seen only in part.
    IoResult next_event(Socket& client) {
        std::array<std::uint8_t, 64> buffer;
        IoResult result;
        EXPECT_TRUE(
            serve_until([&] { return (result = client.receive(buffer)).status != IoStatus::WOULD_BLOCK; }));
        return result;
    }

    bool is_served(Socket& client) {
        client.send(wire_words({NETMSG_GET_RAW_INFO, 32}));
        return next_event(client).bytes == 32;
    }

    // Must stay above server: listen() runs in that member's initializer and writes the port,
    // which an initializer coming later would set back to 0.
    int port = 0;
    double now = 100;
    ControlServer server{
        listen(), [](NetMessage code, int value) { return Bytes(code == NETMSG_GET_RAW_INFO ? value : 0); }};
};

TEST_F(ControlChannel, FrequenciesAreMergedMovedAndForgotten) {
    Socket first = connect(), second = connect();
    first.send(wire_words({NETMSG_LISTEN_FREQ, 1'000'000}));
    EXPECT_TRUE(comes_to_list({1'000'000}));
    // 1'009'999 is close enough to the first client's 1'000'000 to be merged into it, and
    // INT32_MIN is not taken, so one new entry appears.
    second.send(wire_words({NETMSG_FREQ_LIST, 3, 1'009'999, INT32_MIN, INT32_MAX}));
    EXPECT_TRUE(comes_to_list({1'000'000, INT32_MAX}));
    EXPECT_EQ(server.listening_freqs(now, false), Freqs{1'000'000});

    now += 4;
    first.send(wire_words({NETMSG_LISTEN_FREQ, 2'000'000}));
    // The first client's entry has moved, and the frequency merged into it does not come back.
    // INT32_MAX is 4 s old here and still listed; 2 s later it has run out, while 2'000'000 is
    // only 2 s old.
    EXPECT_TRUE(comes_to_list({INT32_MAX, 2'000'000}));
    now += 2;
    EXPECT_TRUE(comes_to_list({2'000'000}));
    // A client's entries go with its connection, without any time passing.
    first.close();
    EXPECT_TRUE(comes_to_list({}));
}

TEST_F(ControlChannel, MessagesMayComeByteByByteAndUnknownOnesAreIgnored) {
    Socket client = connect();
    // The server runs after each byte, so it has to keep unfinished messages between calls. The
    // unknown 12345 must be skipped together with its value 6 for the list behind it to be
    // understood. 50'000 and 70'000 are far enough apart to stay separate.
    for (const std::uint8_t byte : wire_words({12345, 6, NETMSG_FREQ_LIST, 2, 50'000, 70'000})) {
        client.send({&byte, 1});
        server.serve(now, 0.01);
    }
    EXPECT_TRUE(comes_to_list({50'000, 70'000}));
    EXPECT_TRUE(is_served(client));
}

TEST_F(ControlChannel, OnlyTheOffenderSuffers) {
    Socket good = connect(), deaf = connect(), hasty = connect(), greedy = connect();
    for (int i = 0; i < 100; ++i) {
        // Asks for 100 answers of 1 MiB and never reads one, while greedy names 100 frequencies,
        // each 20'000 from the next.
        deaf.send(wire_words({NETMSG_GET_RAW_INFO, 1 << 20}));
        greedy.send(wire_words({NETMSG_FREQ_LIST, 1, 20'000 * i}));
    }
    hasty.send(wire_words({NETMSG_GET_RAW_INFO, 1 << 24}));
    EXPECT_TRUE(next_event(hasty).done());
    hasty.close();
    // This request follows greedy's hundred lists on the same connection, so its answer shows that
    // they have been dealt with before the entries are counted. Of the 100, 32 are kept.
    EXPECT_TRUE(is_served(greedy));
    EXPECT_EQ(server.listening_freqs(now, true).size(), 32U);

    for (const int count : {0, -1, 16}) {
        Socket liar = connect();
        liar.send(wire_words({NETMSG_FREQ_LIST, count}));
        EXPECT_FALSE(next_event(liar).done());
    }

    std::vector<Socket> crowd;
    while (crowd.size() < 20)
        crowd.push_back(connect());
    // The server holds 16 clients, so the last of 20 newcomers is turned away while the older
    // connection of good goes on working.
    EXPECT_FALSE(next_event(crowd.back()).done());
    EXPECT_EQ(server.client_count(), 16);
    EXPECT_TRUE(is_served(good));
}

/// While it lives, this process has no descriptor to spare: the limit is lowered to the first free one, and
/// the free ones below it are taken.
class DescriptorsUsedUp {
public:
    DescriptorsUsedUp() {
        getrlimit(RLIMIT_NOFILE, &old_);
        const int first_free = dup(0);
        close(first_free);
        rlimit lowered = old_;
        // The limit is one more than the highest number a new descriptor may get. If 7 is the
        // lowest free one, a limit of 7 leaves dup() and accept() nothing to return. Descriptors
        // already open keep working.
        lowered.rlim_cur = first_free;
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int taken; (taken = dup(0)) >= 0;)
            taken_.push_back(taken);
    }
    ~DescriptorsUsedUp() {
        for (const int taken : taken_)
            close(taken);
        setrlimit(RLIMIT_NOFILE, &old_);
    }

private:
    rlimit old_{};
    std::vector<int> taken_;
};

TEST_F(ControlChannel, ACallerThatCannotBeTakenIsLeftAloneForAPauseAndThenServed) {
    // Connected first, because its own socket needs a descriptor too.
    Socket waiting = connect();
    {
        const DescriptorsUsedUp none;
        server.serve(now, 0);
        EXPECT_EQ(server.accept_error(), EMFILE);
        // The caller keeps the listener readable; the server must wait all the same, not spin.
        const double start = nvr_current_time();
        server.serve(now + ControlServer::ACCEPT_PAUSE_S / 2, 0.2);
        EXPECT_GE(nvr_current_time() - start, 0.15);
        EXPECT_EQ(server.client_count(), 0);
    }
    // The full pause has passed and the block's end has restored the limit, so the caller still
    // queued in the backlog can be accepted, which also clears the error.
    now += ControlServer::ACCEPT_PAUSE_S;
    EXPECT_TRUE(is_served(waiting));
    EXPECT_EQ(server.accept_error(), 0);
}

TEST(StreamDescription, OnlyWhatASenderCouldMeanIsTaken) {
    const auto decode = [](StreamId stream, std::initializer_list<std::int32_t> words) {
        return StreamDescription::decode(wire_words(words), stream);
    };
    // The two extra input flags are dropped from the format and the block size is halved, 4096 to
    // 2048.
    const auto halved =
        decode(STREAM_RAW16, {96000, 2, 1, IQ_DATA | DWORD_INPUT | FLOAT_INPUT, 4096, 0, 0, 0});
    EXPECT_EQ(halved->format, (InputFormat{IQ_DATA, 1, 2, 96000}));
    EXPECT_EQ(halved->unit_bytes, 2048);
    EXPECT_TRUE(decode(STREAM_FFT1, {96000, 2, 1, 4, 4096, 64, 6, 9}));

    EXPECT_FALSE(decode(STREAM_RAW16, {0, 2, 1, 4, 4096, 0, 0, 0}));
    EXPECT_FALSE(decode(STREAM_RAW16, {96000, 3, 1, 4, 4096, 0, 0, 0}));
    for (const int unit_bytes : {INT32_MIN, 0, 2, 4100, 1 << 30})
        EXPECT_FALSE(decode(STREAM_RAW16, {96000, 2, 1, 4, unit_bytes, 0, 0, 0})) << unit_bytes;
    EXPECT_FALSE(decode(STREAM_RAW18, {96000, 2, 1, 5, 8, 0, 0, 0}));
    EXPECT_FALSE(decode(STREAM_RAW24, {96000, 2, 1, 4, 4096, 0, 0, 0}));
    // The word after the size has to be its base-2 logarithm, as 6 is for 64 above. For 1024 that
    // is 10, so 11 and 42 are refused; the last case has it right and is refused for its final
    // word.
    EXPECT_FALSE(decode(STREAM_FFT1, {96000, 2, 1, 4, 4096, 1024, 11, 2}));
    EXPECT_FALSE(decode(STREAM_FFT1, {96000, 2, 1, 4, 4096, 1024, 42, 2}));
    EXPECT_FALSE(decode(STREAM_FFT1, {96000, 2, 1, 4, 4096, 1024, 10, 10}));
}

TEST(ListeningFrequency, OneTooHighForTheWordIsNotReported) {
    // The largest whole number of hertz that fits: 2'147'483'000 is below INT32_MAX,
    // 2'147'483'647, and one hertz more would pass it.
    EXPECT_EQ(to_millihertz(2'147'483), 2'147'483'000);
    EXPECT_EQ(to_millihertz(2'147'484), NOT_LISTENING);
    EXPECT_EQ(to_millihertz(-1), NOT_LISTENING);
}

} // namespace
} // namespace nivora
