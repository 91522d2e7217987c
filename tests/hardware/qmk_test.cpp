/*
 * Simulates the parallel port and the units behind it, so that the clocked tuning protocol can be
 * followed bit by bit. A tune request queues commands, repeated clock calls move them over the
 * cable, and the simulated units collect bits until they are latched; the tests then compare
 * latched values, messages and the transmit line. Further checks cover a port replaced during a
 * write, the tuning arithmetic and the parameter file. Port, parameters and state are global, so
 * the fixture sets them anew for each of its tests.
 */
#include "core/params/device_codes.h"
#include "core/params/fg.h"
#include "core/params/ui.h"
#include "core/screen/notices.h"
#include "core/threads/locks.h"
#include "hardware/parport/parport.h"
#include "hardware/qmk/qmk.h"
#include "hardware/qmk/qmk_units.h"
#include "support/temp_folder.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <thread>

namespace nivora {
namespace {

/// The units on the cable. An addressed one shifts at the clock's edge, and latches when it is addressed
/// anew.
struct Cable final : ParallelPort {
    std::optional<std::uint8_t> read(Register) override {
        ++status_reads;
        if (broken)
            return {};
        const bool answer_high = control & QMK_DATA_LOW;
        // Bit 7 of a PC port's status register is inverted by the hardware. The answer for pin 11,
        // which uses that bit, has to be flipped the same way here.
        return static_cast<std::uint8_t>((answer_high ? acknowledge_bit : 0) ^ 0x80);
    }

    void write(Register which, std::uint8_t byte) override {
        if (which == DATA) {
            // Latching takes a return from address 0 with bits waiting; the first time a unit is
            // addressed there are none, and nothing is latched.
            if (byte != 0 && address == 0 && !shifted[byte].empty())
                latch(byte);
            address = byte;
            return;
        }
        // A bit is taken when the clock goes from low to high with a unit addressed. Both flags
        // mean a low line, so the data bit is the negation of its flag.
        if (address != 0 && (control & QMK_CLOCK_LOW) && !(byte & QMK_CLOCK_LOW))
            shifted[address].push_back(!(byte & QMK_DATA_LOW));
        control = byte;
        ever_transmitted |= transmitting();
        ever_received |= !transmitting();
    }

    void latch(int unit) {
        latched[unit] = 0;
        // The lowest bit arrives first: 0, 0, 1, 0 gives 4.
        for (std::size_t bit = 0; bit < shifted[unit].size(); ++bit)
            latched[unit] |= shifted[unit][bit] << bit;
        shifted[unit].clear();
    }

    bool transmitting() const { return (control & 0x02) == 0; }

    int acknowledge_bit = 0x40;
    bool broken = false;
    int address = 0;
    int control = 0;
    int status_reads = 0;
    bool ever_transmitted = false;
    bool ever_received = false;
    std::map<int, std::vector<bool>> shifted;
    std::map<int, int> latched;
};

std::vector<std::string> messages;

struct Qmk : testing::Test {
    Qmk() {
        ui.rx_ad_device_no = 0;
        ui.rx_soundcard_radio = RADIO_QMK;
        fg.gain = 0; // earlier tests leave their own
        messages.clear();
        qmk_parms = {.parport = 888, .parport_pin = 10};
        // The port owns the cable from here on. The reference stays valid until another port is
        // attached, so a test may read it after its last clock call.
        attach_parport(std::unique_ptr<ParallelPort>(&cable));
        parport_ready = true;
        init_qmk_units();
        wg_message.connect([](std::string_view text, int) { messages.emplace_back(text); });
    }

    static void tune(double mhz) {
        fg.center_freq = mhz;
        set_qmk_frequency();
    }

    static void clock(int steps = 10000) {
        // The limit keeps a command that never completes from hanging the test; the state is then
        // still not 0.
        while (qmk_state != 0 && steps-- > 0)
            qmk_clock();
    }

    Cable& cable = *new Cable;
};

TEST_F(Qmk, LatchesTheUnitsOfTwentyMetres) {
    tune(14.1);
    clock();
    EXPECT_EQ(cable.latched,
              (std::map<int, int>{{QMK_GAIN, 11}, {QMK_RXQE, 1}, {QMK_RXQB, 4}, {QMK_RXQC, 8}}));
    EXPECT_EQ(qmk_freq_correction, -200);
    EXPECT_EQ(fg.direction, -1);
    EXPECT_TRUE(messages.empty());
    // Tuning to the same frequency again queues nothing, so the state is 0 without a single clock
    // call.
    tune(14.1);
    EXPECT_EQ(qmk_state, 0);
}

TEST_F(Qmk, RetuningInMidCommandEndsOnTheLastRequestAndLeavesThePttAlone) {
    std::mt19937 random(1);
    for (int round = 0; round < 200; ++round) {
        const bool transmit = round >= 100;
        // The switch itself writes the control register, so the two flags are cleared after it and
        // record just what tuning does.
        parport_switch_tx_rx(transmit);
        cable.ever_transmitted = cable.ever_received = false;
        for (int i = 0; i < 8; ++i) {
            tune(std::array{1.8, 7.0, 14.0, 70.0, 144.0}[random() % 5] + 0.001 * (random() % 1900));
            // Between 0 and 29 steps leave the next request to arrive before, within or after a
            // command. The fixed seed repeats the same sequence in each run.
            clock(random() % 30);
        }
        clock();
        for (const QmkCommand& command : qmk_rx_tuning(fg.center_freq, {}).commands)
            ASSERT_EQ(cable.latched[command.unit], command.value) << fg.center_freq;
        ASSERT_FALSE(transmit ? cable.ever_received : cable.ever_transmitted);
    }
}

TEST_F(Qmk, EveryPinCanAcknowledge) {
    double mhz = 10.675;
    for (const auto& [pin, bit] : {std::pair(11, 0x80), {12, 0x20}, {13, 0x10}, {15, 0x08}}) {
        qmk_parms.parport_pin = pin;
        cable.acknowledge_bit = bit;
        // Each pass moves on by 25 kHz, from 10.675 to 10.75, because an unchanged frequency would
        // send nothing and ask for no acknowledgement.
        tune(std::exchange(mhz, mhz + 0.025));
        clock();
        EXPECT_TRUE(messages.empty()) << pin;
    }
}

TEST_F(Qmk, ASilentUnitIsNamedAndAnUnreadableKeyIsUp) {
    EXPECT_TRUE(parport_hand_key_down());
    cable.broken = true;
    EXPECT_FALSE(parport_hand_key_down());
    // The hand key checks above read the status register too and must not be counted.
    cable.status_reads = 0;
    tune(10.7);
    clock();
    EXPECT_EQ(messages, std::vector<std::string>{"  ERROR: RXQB"});
    EXPECT_EQ(cable.status_reads, 3 * 4 + 1); // a dead line reads low, which happens to answer the one 1
}

/// A port whose writes, once armed, take as long as the test wants, and that tells when it is gone.
struct SlowPort final : ParallelPort {
    // Static, because the port is destroyed by the code under test and the test still reads these
    // afterwards.
    static inline std::atomic<bool> armed, in_write, may_finish, destroyed, destroyed_while_writing;
    static inline std::atomic<int> control = 0;

    ~SlowPort() override { destroyed = true; }
    std::optional<std::uint8_t> read(Register) override { return 0; }
    void write(Register which, std::uint8_t byte) override {
        if (which != CONTROL)
            return;
        if (armed) {
            in_write = true;
            // The wait is bounded, so a failing test ends after some seconds instead of blocking
            // forever.
            for (int wait = 0; !may_finish && wait < 5000; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            destroyed_while_writing = destroyed.load();
        }
        control = byte;
    }
};

TEST(ParportForceReceive, OutlivesAPortReplacedWhileItWrites) {
    qmk_parms.parport = 888;
    attach_parport(std::make_unique<SlowPort>());
    parport_ready = true;
    parport_switch_tx_rx(true);
    ASSERT_EQ(SlowPort::control & 0x02, 0);
    SlowPort::armed = true;

    std::atomic<bool> holding = false;
    std::thread stuck([&] {
        const ScopedLock lock(LOCK_PARPORT);
        holding = true;
        // The lock is held until the forced write has begun. That write must therefore get through
        // without waiting for the lock, or this loop would not end.
        while (!SlowPort::in_write)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread forcing(parport_force_receive);
    stuck.join();
    // The forced write still holds the old port, so detaching it must put off its destruction
    // until the write returns.
    attach_parport(nullptr); // what a new run may do while the forced write is under way
    EXPECT_FALSE(SlowPort::destroyed);
    SlowPort::may_finish = true;
    forcing.join();
    EXPECT_FALSE(SlowPort::destroyed_while_writing);
    EXPECT_TRUE(SlowPort::destroyed);
    EXPECT_EQ(SlowPort::control & 0x02, 0x02);
    parport_ready = false;
}

TEST(QmkTuning, FindsSegmentChannelAndCarrier) {
    // A frequency between two segments goes to the nearer edge: 12.0 is 1.25 from 10.75 and 1.975
    // from 13.975, while 12.4 is 1.65 and 1.575 away.
    for (const auto& [asked, given] :
         {std::pair(12.0, 10.75), {12.4, 13.975}, {0.5, 0.0}, {7.062, 7.05}, {999.0, 145.95}})
        EXPECT_NEAR(qmk_rx_tuning(asked, {}).lo_mhz, given, 1e-9) << asked;
    EXPECT_EQ(qmk_rx_tuning(145, {}).commands,
              (std::vector<QmkCommand>{{QMK_RXQD, 2, 4}, {QMK_RXQC, 16, 5}, {QMK_RXQB, 4, 4}}));

    const QmkTxTuning tuning = qmk_tx_tuning(14.1);
    EXPECT_NEAR(tuning.lo_mhz, 14.075, 1e-9);
    // The oscillator's 14.075 MHz and the carrier's 25 kHz add up to the 14.1 MHz asked for.
    EXPECT_NEAR(tuning.carrier_hz, 25000, 1e-3);
    EXPECT_EQ(tuning.correction_hz, 700 + 25);
    EXPECT_NEAR(qmk_tx_tuning(14.5).freq_mhz, 14.488, 1e-9);
    EXPECT_TRUE(qmk_tx_tuning(0).commands.empty());
}

TEST(QmkFile, ReadsBackKeysThatHoldBrackets) {
    const TempFolder folder;
    qmk_parms.rx.e[4] = -77;
    ASSERT_TRUE(write_par_qmk());
    // Replacing the parameters between writing and reading leaves the file as the source of the
    // -77.
    qmk_parms = {.rx = {}};
    ASSERT_TRUE(read_par_qmk());
    EXPECT_EQ(qmk_parms.rx.e[4], -77);
    EXPECT_EQ(qmk_parms.rx.b[2], 180);
}

} // namespace
} // namespace nivora
