/*
 * Runs the receivers' input threads against fake driver libraries and checks the samples that
 * reach timf1, the calls in radio.log and how a run ends on a fault. A test links the library,
 * writes the parameters and describes the input before it starts the thread. Files named radio_*
 * steer the fakes. received() waits for enough samples and then stops the thread, so checks that
 * need it running must come first.
 */
#include "core/params/run_state.h"
#include "core/screen/keyboard.h"
#include "core/screen/notices.h"
#include "hardware/airspy/airspy.h"
#include "hardware/airspy/airspy_device.h"
#include "hardware/bladerf/bladerf.h"
#include "hardware/bladerf/bladerf_device.h"
#include "hardware/dispatch.h"
#include "hardware/dongles/rtl2832.h"
#include "hardware/dongles/rtl2832_device.h"
#include "hardware/extio/extio.h"
#include "hardware/extio/plugin.h"
#include "hardware/receiver_bench.h"
#include "hardware/receivers/device_text.h"
#include "hardware/receivers/input_status.h"
#include "hardware/sdr14/sdr14_link.h"
#include "hardware/sdr14/sdr14_parms.h"
#include "streams/input_block.h"

namespace nivora {
namespace {

class Rtl2832 : public ReceiverBench {
protected:
    Rtl2832() {
        install("librtlsdr.so.0");
        describe_input({DEV_RTL2832, 1'024'000, IQ_DATA});
        // The carrier at 144.2 MHz lies 0.1 MHz above this centre, so the tone is expected at +100
        // kHz and its image at -100 kHz.
        fg.center_freq = 144.1;
        set("radio_carrier", 144.2e6);
    }

    // Hides the base class's start(). The parameters are written here rather than in the
    // constructor, so a test can change parms before it starts the thread.
    void start() {
        write_parms(parms, 0);
        ReceiverBench::start(THREAD_RTL, rtl2832_input);
    }

    Rtl2832Parms parms{.sampling_speed = 1'024'000, .serial = pack_serial<3>("00000001"), .gain_mode = 1};
};

TEST_F(Rtl2832, AToneArrivesAtFullScaleWithoutImageOrDcAndTheRateIsMeasured) {
    measured_ad_speed = 0;
    start();
    // The figure appears after 26 periods of a fifth of a second.
    const double started = nvr_current_time();
    ASSERT_TRUE(wait_until([] { return measured_ad_speed > 0; }));
    EXPECT_GT(nvr_current_time() - started, 5.0);
    EXPECT_NEAR(measured_ad_speed, 1'024'000, 0.005 * 1'024'000);
    // These 102 400 frames last 0.1 s, in which 100 kHz completes 10 000 whole periods. The tone
    // therefore cancels in the sums at -100 kHz and at 0, and what remains there is a real image
    // or offset.
    const auto samples = received<std::int16_t>(2 * 102'400);
    EXPECT_NEAR(amplitude(samples, 100e3), 25600, 25.6);
    EXPECT_LT(20 * std::log10(amplitude(samples, -100e3) / 25600), -70);
    EXPECT_LT(amplitude(samples, 0), 10);
}

TEST_F(Rtl2832, ADongleThatFailsToOpenIsWaitedFor) {
    set("radio_busy", 1);
    start();
    ASSERT_TRUE(wait_until([] { return receiver_awaited.load(); }));
    // A failed open must neither end the thread nor count as a start, so the status is still the
    // starting one after this pause.
    nvr_sleep(150'000);
    EXPECT_EQ(thread_status_flag[THREAD_RTL], THREAD_STATUS_STARTING);
    remove_file("radio_busy");
    received<std::int16_t>(BLOCK_BYTES);
}

TEST_F(Rtl2832, FaultsAreFatalWithTheirOwnCodes) {
    // Runs in the child process of EXPECT_EXIT, which keeps the fatal code out of the test program
    // itself. The code travels back through stderr, where EXPECT_EXIT matches it.
    const auto exit_code = [&] {
        start();
        std::ignore = wait_until([] { return thread_returned(THREAD_RTL); });
        std::fprintf(stderr, "code %d", nvrerr_code.load());
        std::_Exit(0);
    };
    parms.freq_adjust = 100; // one hertz more than par_userint has
    EXPECT_EXIT(exit_code(), testing::ExitedWithCode(0), "code 1356");
    parms.freq_adjust = 0;
    parms.direct_sampling = 3;
    EXPECT_EXIT(exit_code(), testing::ExitedWithCode(0), "code 1356");
    int row = 0;
    EXPECT_EQ(rtl2832_show_parms(row), 7);
}

TEST_F(Rtl2832, ARefusedGainModeIsShownAndEndsOnlyTheInput) {
    for (const auto& [file, value] : {std::pair("radio_gain_mode_answer", -1), {"radio_no_gains", 1}}) {
        set(file, value);
        mode_result = RESULT_NONE;
        nvr_store_key(' '); // read the screen
        start();
        ASSERT_TRUE(wait_until([] { return thread_returned(THREAD_RTL); })) << file;
        EXPECT_EQ(nvrerr_code, 0);
        EXPECT_EQ(mode_result, RESULT_OPEN_FAILED);
        EXPECT_TRUE(logged("close"));
        remove_file(file);
        // Otherwise the first round's close would satisfy the check in the second.
        remove_file("radio.log");
    }
}

using Airspy = ReceiverBench;

TEST_F(Airspy, TwoUnitsShareEachFrameInTheChosenOrder) {
    install("libairspy.so.0");
    const int high = static_cast<int>(0xA0000000);
    write_parms(
        AirspyParms{.rate_no = 1, .serials = {{{high, 1}, {high, 0}}}, .bandwidth_no = 6, .channels = 2}, 0);
    describe_input({DEV_AIRSPY, 500'000, IQ_DATA | TWO_RF_CHANNELS, 2});
    fg.center_freq = 144.1;
    fg.gain = -84;
    set("radio_carrier", 144.15e6);
    start(THREAD_AIR, airspy_input);
    const auto samples = received<std::int16_t>(4 * 40'000).last(4 * 10'000);
    EXPECT_NEAR(amplitude(samples, 50e3, 0), 2000, 2);
    EXPECT_NEAR(amplitude(samples, 50e3, 2), 4000, 4);
    EXPECT_TRUE(logged("register 10 164\nregister 11 143"));
    EXPECT_TRUE(logged("vga 4\nmixer 0\nlna 0\nvga 4"));
}

using Bladerf = ReceiverBench;

TEST_F(Bladerf, FrequenciesBeyondThirtyOneBitsArriveIntact) {
    install("libbladeRF.so.2");
    write_parms(BladerfParms{.sampling_speed = 1'000'000,
                             .serial = pack_serial<8>("0123456789abcdef0123456789abcde2")},
                0);
    describe_input({DEV_BLADERF, 1'000'000, IQ_DATA});
    // This is 2 400 000 000 Hz, more than the 2 147 483 647 that a signed 32-bit integer holds;
    // cut to that width it would become -1 894 967 296.
    fg.center_freq = 2400;
    set("radio_carrier", 2400.1e6);
    start(THREAD_BLAD, bladerf_input);
    EXPECT_NEAR(amplitude(received<std::int16_t>(20'000), 100e3), 300 * 16, 5);
    EXPECT_TRUE(logged("frequency 2400000000"));
}

using SdrIq = ReceiverBench;

TEST_F(SdrIq, AnOverrunIsShownAndTheUnitProgrammedAnew) {
    static Shared<bool> shown;
    wg_message.connect([](std::string_view text, int) { shown = text == "RX OVERRUN_ERROR 1"; });
    install("ftd2xx.so");
    write_parms(Sdr14Parms{.input_select = 20}, 0);
    describe_input({DEV_SDRIQ, 133'000, IQ_DATA});
    fg.center_freq = 7.05;
    fg.gain = -20;
    set("radio_carrier", 7.06e6);
    set("radio_overrun", 1);
    start(THREAD_SR14, sdr14_input);
    // amplitude() uses ui.rx_ad_speed, which the thread has changed from 133 000 to 133 333 by
    // then. At the old rate the 10 kHz reference would slip about three quarters of a period in
    // 4096 frames and spoil the sum.
    EXPECT_NEAR(amplitude(received<std::int16_t>(2 * 4096), 10e3), 4000, 10);
    EXPECT_TRUE(shown);
    EXPECT_EQ(ui.rx_ad_speed, 133'333);
    EXPECT_NEAR(hardware_freq_error, 0.19, 0.01);
    EXPECT_TRUE(logged(
        "idle\nclose\nidle\ngain 1 168\nfrequency 7050000\nrun\ntaps 250 from 3, middle 524287, reset 0"));
}

TEST_F(SdrIq, ARateThatTheSetUpFilesDisagreeOnEndsOnlyTheRun) {
    install("ftd2xx.so");
    write_parms(Sdr14Parms{.input_select = 20}, 0); // 133 333 Hz
    describe_input({DEV_SDRIQ, 96'000, IQ_DATA});
    mode_result = RESULT_NONE;
    nvr_store_key(' '); // read the screen
    start(THREAD_SR14, sdr14_input);
    ASSERT_TRUE(wait_until([] { return thread_returned(THREAD_SR14); }));
    EXPECT_EQ(nvrerr_code, 0);
    EXPECT_EQ(mode_result, RESULT_OPEN_FAILED);
}

TEST(Sdr14Link, OnlyAnAnswerOfItsOwnLengthIsTaken) {
    // Two bytes of item number, low byte first, then eight of text. The header counts its own two
    // bytes as well: 12 - 2 - 2 leaves the 8 parameters of the first case.
    const Bytes name{1, 0, 'S', 'D', 'R', '-', 'I', 'Q', 0, 0};
    const std::tuple<std::uint16_t, std::size_t, int, std::size_t> cases[] = {
        // header, bytes behind it, item, parameters kept
        {12, name.size(), 1, 8},
        {SDR14_BLOCK_HEADER, SDR14_BLOCK_BYTES, 0, 0},
        {message_header(MESSAGE_ACKNOWLEDGE, 3), 1, 0, 0},
        {4, 2, 0, 0},   // an item without parameters is no answer
        {1, 0, 0, 0},   // shorter than its own header
        {12, 4, 0, 0},  // fewer bytes than the header says
        {74, 72, 0, 0}, // longer than any answer
    };
    for (const auto& [header, body, item, parameters] : cases) {
        Bytes bytes(body);
        // Bodies of two bytes or more thus begin with item 1, and one accepted by mistake would
        // not show the expected 0.
        std::ranges::copy(ByteView(name).first(std::min(body, name.size())), bytes.begin());
        const Sdr14Link::Reply reply = sdr14_reply(header, bytes);
        EXPECT_EQ(reply.item, item) << header;
        EXPECT_EQ(reply.parameters.size(), parameters) << header;
    }
    EXPECT_EQ(device_text(sdr14_reply(12, name).parameters.data(), 8), "SDR-IQ");
    EXPECT_EQ(sdr14_body_bytes(12), 10);
    EXPECT_EQ(sdr14_body_bytes(1), 0);
    EXPECT_EQ(sdr14_body_bytes(SDR14_BLOCK_HEADER), SDR14_BLOCK_BYTES);
}

class Extio : public ReceiverBench, public testing::WithParamInterface<int> {};

TEST_P(Extio, EveryTypeGivesTheSameLevelAndFollowsThePluginsDial) {
    install("ExtIO_fake.so");
    ASSERT_TRUE(replace_file("par_extio_libname", user_folder(Folder::LIBRARIES) + "ExtIO_fake.so\n"));
    ui = {.rx_ad_speed = 96000, .rx_ad_device_no = DEV_EXTIO_CALLBACK, .use_extio = 2};
    set("radio_type", GetParam());
    set("radio_carrier", 144.012e6);
    load_extio_library();
    start_extio();
    mode_run_active = true;
    start(THREAD_EXIO, extio_input);

    // Both widths are scaled to a full scale of 1, so 0.25 is 8192 in 16 bits and 536 870 912 in
    // 32. received() also stops the input thread; the dial is then followed without it.
    const double level = ui.rx_input_mode & DWORD_INPUT
                             ? amplitude(received<std::int32_t>(19200), 12e3) / 0x1p31
                             : amplitude(received<std::int16_t>(19200), 12e3) / 0x1p15;
    EXPECT_NEAR(20 * std::log10(level / 0.25), 0, 0.005);
    set("radio_dial", 14'074'000);
    EXPECT_TRUE(wait_until([] { return logged("frequency 14074000"); }));
    EXPECT_DOUBLE_EQ(fg.center_freq, 14.074);

    mode_run_active = extio_started = false; // an orderly stop would take four seconds
    // StopHW belongs to the library and has to be called before the unload.
    extio_library->StopHW();
    unload_extio_library();
}

INSTANTIATE_TEST_SUITE_P(Types, Extio, testing::Values(3, 5, 6, 7));

} // namespace
} // namespace nivora
