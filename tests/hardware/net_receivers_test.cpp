#include "hardware/dispatch.h"
#include "hardware/net_receivers/sdrip.h"
#include "hardware/net_receivers/sdrip_parms.h"
#include "hardware/receiver_bench.h"

#include <mutex>
#include <thread>

namespace nivora {
namespace {

constexpr IpAddress LOOPBACK{{127, 0, 0, 1}};

/// Echoes every control item, and sends the datagrams that the test tells it to.
class FakeUnit {
public:
    FakeUnit() {
        EXPECT_TRUE(listener_.bind({LOOPBACK}) && listener_.listen(1));
        server_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    }

    UnitAddress address() const { return {{127, 0, 0, 1}, listener_.local_port()}; }

    std::vector<Bytes> items() const {
        const std::lock_guard lock(mutex_);
        return items_;
    }

    // Binding to a chosen source address lets a test pose as another sender; the destination stays
    // this unit's own port.
    void send(ByteView datagram, IpAddress from = LOOPBACK) const {
        Socket socket = Socket::udp();
        EXPECT_TRUE(socket.bind({from}) && socket.send_to(datagram, address().endpoint()).done());
    }

private:
    void serve(std::stop_token stop) {
        Socket connection;
        for (Bytes pending; !stop.stop_requested(); nvr_sleep(1000)) {
            if (!connection.is_open())
                connection = listener_.accept();
            std::array<std::uint8_t, 100> buffer;
            const IoResult result = connection.receive(buffer);
            pending.insert(pending.end(), buffer.begin(), buffer.begin() + result.bytes);
            // TCP keeps no item boundaries, so a read may end inside an item or hold several. The
            // first byte is the low byte of the length, which is enough for items below 256 bytes.
            while (!pending.empty() && pending.size() >= pending[0]) {
                const std::lock_guard lock(mutex_);
                // The item is recorded before its echo leaves, so whoever has seen the answer will
                // also find the item in the list.
                connection.send(items_.emplace_back(pending.begin(), pending.begin() + pending[0]));
                pending.erase(pending.begin(), pending.begin() + pending[0]);
            }
        }
    }

    Socket listener_ = Socket::tcp();
    mutable std::mutex mutex_;
    std::vector<Bytes> items_;
    // Declared last and so destroyed first: the jthread asks for a stop and joins while the
    // socket, mutex and list it uses still exist.
    std::jthread server_;
};

using Values = std::vector<std::int32_t>;

class SdrIp : public ReceiverBench {
protected:
    SdrIp() {
        thread_entry[THREAD_SYS].connect(sys_command_thread);
        connect_sys_command(SYS_COMMAND_SDRIP_GAIN, set_net_receiver_gain);
        connect_sys_command(SYS_COMMAND_SDRIP_FREQUENCY, set_net_receiver_frequency);
        nvr_start_thread(THREAD_SYS);
        parms.first = unit.address();
        fg.center_freq = 7.05;
        fg.gain = -10;
    }

    ~SdrIp() override {
        // The input thread ends before the system thread, and both before the unit, which is a
        // member and outlives this body.
        stop();
        stop_thread(THREAD_SYS);
    }

    void start(DatagramFormat datagrams) {
        format = datagrams;
        parms.bits = format.bits24 ? 24 : 16;
        parms.small_datagrams = format.small;
        write_parms(parms, 0);
        describe_input(
            {DEV_SDRIP, 80'000, IQ_DATA | (format.bits24 ? DWORD_INPUT : 0), parms.is_pair() ? 2 : 1});
        ReceiverBench::start(THREAD_SRIP, sdrip_input);
        // A fatal assertion leaves just this helper, so the calling test goes on after it.
        ASSERT_TRUE(wait_until([] { return thread_alive(THREAD_SRIP); }));
    }

    /// The values of a datagram: a counter that fills the sample width and is never 0.
    Values counter(int number, int unit_no = 0) const {
        Values values(2 * format.pairs());
        // The product is cut to 32 bits and shifted with its sign, so both signs occur. Setting
        // the lowest bit rules out 0, and a zero in the ring can then come only from a filled gap.
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<std::int32_t>((number * 1000 + i + unit_no) * 0x9E3779B1u) >>
                            (format.bits24 ? 8 : 16) |
                        1;
        return values;
    }

    Bytes datagram(int number, int unit_no = 0) const {
        Bytes bytes = control_message(MESSAGE_DATA, number);
        for (const std::int32_t value : counter(number, unit_no))
            for (int byte = 0; byte < (format.bits24 ? 3 : 2); ++byte)
                bytes.push_back(static_cast<std::uint8_t>(value >> 8 * byte));
        // The length is known only now that the samples are in; it shares its 16 bits with the
        // type in the upper ones.
        put_le<std::uint16_t>(bytes, 0, static_cast<std::uint16_t>(0x8000 + bytes.size()));
        return bytes;
    }

    Values ring_values(std::size_t count) const {
        if (!format.bits24) {
            const auto samples = received<std::int16_t>(count);
            return {samples.begin(), samples.end()};
        }
        Values values;
        // A 24-bit sample sits in the upper three bytes of its word. If the lowest byte is not 0,
        // INT32_MIN is stored instead, which no 24-bit value can equal.
        for (const std::int32_t sample : received<std::int32_t>(count))
            values.push_back(sample % 256 == 0 ? sample / 256 : INT32_MIN);
        return values;
    }

    /// Enough datagrams to push all before them past the two blocks that are held back.
    static constexpr int FLUSH = 26;

    FakeUnit unit;
    SdripParms parms{SDRIP};
    DatagramFormat format{};
};

class SdrIpSizes : public SdrIp, public testing::WithParamInterface<DatagramFormat> {};

TEST_P(SdrIpSizes, TheRingIsBitExactAndOnlyLossMakesZeros) {
    start(GetParam());
    Values expected;
    const auto expect = [&](const Values& values) {
        expected.insert(expected.end(), values.begin(), values.end());
    };
    const auto deliver = [&](int number, int lost = 0) {
        unit.send(datagram(number));
        expect(Values(lost * 2 * format.pairs()));
        expect(counter(number));
    };
    deliver(0);
    // Numbers 1 to 3 are missing, so three datagrams of zeros are expected before number 4. The
    // late number 2 below must not fill its place afterwards.
    deliver(4, 3);
    unit.send(datagram(2));
    // The next three datagrams have a wrong length or a wrong sender. They use number 5 with the
    // other unit's values, so accepting one would show in the ring and make the proper number 5 a
    // duplicate.
    Bytes wrong_length = datagram(5, 1);
    unit.send(ByteView(wrong_length).first(100));
    wrong_length.push_back(0);
    unit.send(wrong_length);
    unit.send(datagram(5, 1), {{127, 0, 0, 2}});
    deliver(5);
    // A jump this large counts as a new start and adds no zeros. The step to 32770 then crosses
    // 32768 and must count three lost.
    deliver(32766);
    deliver(32770, 3);
    for (int i = 1; i <= FLUSH; ++i)
        unit.send(datagram(32770 + i));
    EXPECT_EQ(ring_values(expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(All, SdrIpSizes,
                         testing::Values(DatagramFormat{false, false}, DatagramFormat{false, true},
                                         DatagramFormat{true, false}, DatagramFormat{true, true}));

TEST_F(SdrIp, SendsItsItemsInOrderAndLeavesTheUnitIdle) {
    start({.bits24 = true});
    stop();
    // Bytes are in little-endian order. 0x13880 in the first item is the rate of 80000, 0xF6 is
    // the gain of -10, and 0x6B9310 is 7050000 Hz, sent for channel 0 and then channel 1. Item
    // 0x18 comes after all settings, and once more at the stop.
    const std::vector<Bytes> expected{
        {0x09, 0x00, 0xB8, 0x00, 0x00, 0x80, 0x38, 0x01, 0x00},
        {0x06, 0x00, 0x44, 0x00, 0x00, 0x00},
        {0x06, 0x00, 0x8A, 0x00, 0x00, 0x01},
        {0x05, 0x00, 0xC4, 0x00, 0x00},
        {0x06, 0x00, 0x38, 0x00, 0x00, 0xF6},
        {0x0A, 0x00, 0x20, 0x00, 0x00, 0x10, 0x93, 0x6B, 0x00, 0x00},
        {0x0A, 0x00, 0x20, 0x00, 0x01, 0x10, 0x93, 0x6B, 0x00, 0x00},
        {0x08, 0x00, 0x18, 0x00, 0x80, 0x02, 0x80, 0x01},
        {0x08, 0x00, 0x18, 0x00, 0x80, 0x01, 0x80, 0x01},
    };
    EXPECT_TRUE(wait_until([&] { return unit.items().size() >= expected.size(); }));
    EXPECT_EQ(unit.items(), expected);
}

TEST_F(SdrIp, TheLastOfManyRetunesReachesTheUnit) {
    start({});
    for (int khz = 7001; khz <= 7020; ++khz) {
        nvr_sleep(30'000);
        fg.center_freq = khz / 1000.0;
        set_hardware_frequency();
    }
    const double last_retune = nvr_current_time();
    // Channel 1 is written last, so its item at the end of the list means that both channels have
    // the new frequency.
    EXPECT_TRUE(wait_until([&] { return unit.items().back() == frequency_item(1, 7'020'000); }));
    EXPECT_LT(nvr_current_time() - last_retune, 1.0);

    fg.center_freq = 50; // out of reach
    set_hardware_frequency();
    // The request for 50 MHz falls back to 7.05, not to the 7.02 in use before, and fg.center_freq
    // is set to match.
    EXPECT_TRUE(wait_until([&] { return unit.items().back() == frequency_item(1, 7'050'000); }));
    EXPECT_EQ(fg.center_freq, 7.05);
}

TEST_F(SdrIp, APairStaysAlignedWhenOneUnitLosesDatagrams) {
    const FakeUnit second;
    parms.second = second.address();
    start({.bits24 = true});
    constexpr int CHECKED = 8;
    Values expected;
    for (int number = 0; number < CHECKED + FLUSH; ++number) {
        const bool lost = number == 2 || number == 3;
        unit.send(datagram(number, 0));
        if (!lost)
            second.send(datagram(number, 1));
        const Values a = counter(number, 0), b = lost ? Values(a.size()) : counter(number, 1);
        // The ring interleaves one I/Q pair of each unit. Where the second unit lost a datagram,
        // its places hold zeros and the first unit's values stay where they belong.
        for (std::size_t i = 0; i < a.size() && number < CHECKED; i += 2)
            expected.insert(expected.end(), {a[i], a[i + 1], b[i], b[i + 1]});
    }
    EXPECT_EQ(ring_values(expected.size()), expected);
    // In a pair one more item precedes 0x18, which therefore comes ninth, and its seventh byte is
    // 0x83 where a single unit gets 0x80.
    EXPECT_EQ(second.items()[7], (Bytes{0x08, 0x00, 0xB4, 0x00, 0x00, 0x03, 0xE8, 0x03}));
    EXPECT_EQ(second.items()[8], (Bytes{0x08, 0x00, 0x18, 0x00, 0x80, 0x02, 0x83, 0x01}));
}

} // namespace
} // namespace nivora
