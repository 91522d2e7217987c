/*
 * Runs the code for transmit control, tuners and the parallel-port adapter against one fake
 * library, linked under the names of the real ones. What the devices are told is collected in
 * hardware.log, and the tests compare it line by line, so the order of commands counts as well as
 * their values. Empty files such as "unplugged" and "glitch" set the conditions for a test.
 * Reading the log also empties it, so each comparison covers only what came after the one before.
 */
#include "core/params/device_codes.h"
#include "core/params/fg.h"
#include "core/params/ui.h"
#include "core/platform/files.h"
#include "core/screen/fonts.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/threads/kill.h"
#include "hardware/afedri_usb/afedri_usb.h"
#include "hardware/elektor/elektor_unit.h"
#include "hardware/funcube/funcube_tuner.h"
#include "hardware/libraries/libftdi.h"
#include "hardware/libraries/libusb.h"
#include "hardware/parport/parport.h"
#include "hardware/qmk/qmk_parms.h"
#include "hardware/si570/si570.h"
#include "hardware/si570/si570_parms.h"
#include "hardware/soft66/soft66.h"
#include "hardware/tx_control.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sstream>

namespace nivora {
namespace {

using Log = std::vector<std::string>;

struct ControlDevices : testing::Test {
    ControlDevices() {
        // What earlier tests in this process may have left: an ended run, a keyed board, parallel-port lines.
        kill_all_flag = false;
        si570_tx_state = 0;
        parport_set_control(0);
        // Set before the links are made, so that the user's library folder lies inside the
        // temporary one.
        setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
        for (const char* name :
             {LIBUSB0_FILE, LIBUSB1_FILE, "libhidapi-hidraw.so.0", "libftdi.so.1", "soft66.so"})
            std::filesystem::create_symlink(CONTROL_FAKE, user_folder(Folder::LIBRARIES) + name);
        create_frame_buffer(1024, 768);
        select_font_size(2);
    }

    // Only the presence of the file matters. "unplugged" lasts until a test removes it, while
    // "glitch" spoils a single attempt.
    static void set(const char* flag) { File::overwrite(flag); }

    // Keys are queued ahead, so a dialogue called afterwards finds its answers waiting.
    static void type(std::string_view keys) {
        for (const char key : keys)
            nvr_store_key(key);
    }

    /// What the devices have been told since the last call.
    static Log heard() {
        std::istringstream text(read_text_file("hardware.log").value_or(""));
        remove_file("hardware.log");
        Log log;
        // Drops the first word of the line. Without a space, find gives npos, and adding 1 wraps
        // to 0, which keeps the whole line.
        for (std::string line; std::getline(text, line);)
            log.push_back(line.substr(line.find(' ') + 1));
        return log;
    }

    // Empties the whole log, not just its last line.
    static std::string last_heard() {
        const Log log = heard();
        return log.empty() ? "nothing" : log.back();
    }

    TempFolder folder;
};

// Each test runs once for each libusb version, which GetParam gives.
struct BothLibusbs : ControlDevices, testing::WithParamInterface<int> {
    void open_si570_transceiver() {
        tune_si570_transceiver();
        // The oscillator runs at four times the frequency: 7.05 MHz gives 28.2000. A failed ASSERT
        // here leaves only this helper, not the test that called it.
        ASSERT_EQ(heard(), (Log{"ptt 0", "lo 28.2000"}));
    }

    static void tune_si570_transceiver() {
        Si570Parameters parameters = read_par_si570();
        parameters.libusb_version = GetParam();
        parameters.fix_serial("0123456789ABCDEFGH");
        write_par_si570(parameters);
        ui.tx_soundcard_radio = RADIO_SI570;
        ui.transceiver_mode = 2;
        si570_tx_freq = 7.1;
        fg.center_freq = 7.05;
        set_si570_frequency();
    }

    // Board and adapter are closed while the temporary folder still exists, since members of the
    // base go after this body.
    ~BothLibusbs() override {
        close_si570();
        attach_parport(nullptr);
        kill_all_flag = false; // for the tests of other devices after this one
    }
};

INSTANTIATE_TEST_SUITE_P(Usb, BothLibusbs, testing::Values(LIBUSB_VERSION_0, LIBUSB_VERSION_1));

TEST_P(BothLibusbs, Si570TransmitsOnlyOnTheTransmitFrequency) {
    open_si570_transceiver();
    switch_tx_rx(1);
    // Retuning during transmission must send nothing. The oscillator stays at 4 x 7.1 = 28.4 and
    // moves to 4 x 7.0 = 28.0 only after "ptt 0".
    fg.center_freq = 7.0;
    set_si570_frequency();
    set("key_down");
    read_hand_key();
    switch_tx_rx(0);
    EXPECT_EQ(heard(), (Log{"lo 28.4000", "ptt 1", "ptt 0", "lo 28.0000"}));
    EXPECT_EQ(hand_key_state, 1);
}

TEST_P(BothLibusbs, Si570IsReleasedWhateverHappens) {
    open_si570_transceiver();
    switch_tx_rx(1);
    close_si570();
    EXPECT_EQ(last_heard(), "ptt 0");

    si570_force_receive();
    switch_tx_rx(1);
    ASSERT_EQ(last_heard(), "ptt 1");
    // With the program ending, a release must still get through in spite of one failed attempt,
    // but a new request to transmit must send nothing.
    kill_all_flag = true;
    set("glitch");
    switch_tx_rx(0);
    switch_tx_rx(1);
    EXPECT_EQ(heard(), (Log{"ptt 0", "lo 28.2000"}));
}

TEST_P(BothLibusbs, Si570RepeatsAReleaseThatFailed) {
    open_si570_transceiver();
    switch_tx_rx(1);
    set("unplugged");
    switch_tx_rx(0);
    remove_file("unplugged");
    // Discards what was logged around the failed release. Of the next two calls, the first repeats
    // the release and the second has nothing left to send.
    heard();
    switch_tx_rx(0);
    switch_tx_rx(0);
    EXPECT_EQ(heard(), (Log{"ptt 0", "lo 28.2000"}));
}

TEST_P(BothLibusbs, Usb2LptIsPreparedAndSetToReceive) {
    qmk_parms = {.parport = USB2LPT_ADDRESS, .parport_pin = 10, .libusb_version = GetParam()};
    set("unplugged");
    type("r ");
    EXPECT_FALSE(nvr_parport_ok());
    remove_file("unplugged");
    ASSERT_TRUE(nvr_parport_ok());
    set("glitch");
    // 0x5A is 90 and the offset 2 picks register 2, hence the last line expected. It appears once
    // although the first attempt is spoilt.
    nvr_parport_write(0x5A, USB2LPT_ADDRESS + 2);
    EXPECT_EQ(heard(), (Log{"register 15 0", "register 10 0", "register 13 0", "register 12 255",
                            "register 14 255", "register 2 2", "ptt 0", "register 2 90"}));
    EXPECT_EQ(nvr_parport_read(USB2LPT_ADDRESS + 1), 0x40);
}

// The Si570 board and the USB2LPT adapter each hold the library and its context for as long as they are open.
TEST_P(BothLibusbs, Si570AndUsb2LptCloseWithoutEachOther) {
    qmk_parms = {.parport = USB2LPT_ADDRESS, .parport_pin = 10, .libusb_version = GetParam()};
    for (const bool si570_first : {true, false}) {
        tune_si570_transceiver();
        ASSERT_TRUE(nvr_parport_ok());
        // Ends the preparation of the adapter and clears the log for the exact comparisons below.
        ASSERT_EQ(last_heard(), "register 2 2");
        // Whichever device closes first, the other must still answer; the two passes try both
        // orders.
        if (si570_first) {
            close_si570();
            nvr_parport_write(0x5A, USB2LPT_ADDRESS);
            EXPECT_EQ(heard(), (Log{"register 0 90"}));
            attach_parport(nullptr);
        } else {
            attach_parport(nullptr);
            switch_tx_rx(1);
            EXPECT_EQ(heard(), (Log{"lo 28.4000", "ptt 1"}));
            switch_tx_rx(0);
            close_si570();
        }
        heard();
    }
}

TEST_F(ControlDevices, Soft66IsTunedAsSoonAsItOpens) {
    ASSERT_TRUE(load_soft66_library());
    set("unplugged");
    set_soft66_frequency();
    remove_file("unplugged");
    // Asking for 0.1 MHz sends 500000 Hz, not 100000, while 7.05 MHz goes out unchanged. The
    // attempt made while unplugged leaves no line.
    for (const double mhz : {0.1, 7.05}) {
        fg.center_freq = mhz;
        set_soft66_frequency();
    }
    unload_soft66_library();
    EXPECT_EQ(heard(), (Log{"soft66 500000 1", "soft66 7050000 0"}));
}

TEST_F(ControlDevices, AfedriSetupFindsItsUnitAgainAndFallsBackToShortReports) {
    set("short_reports");
    fg.center_freq = 10;
    fg.gain = 38;
    type("1\n0\n10000\n");
    afedriusb_setup();
    EXPECT_EQ(nvrerr_code, 0);
    // The frequency goes low byte first: 28 + 150 x 256 + 152 x 65536 = 9999900. The 10000 typed
    // above takes 100 Hz off 10 MHz.
    EXPECT_EQ(heard(),
              (Log{"afedri 3 28 150 152 0", "afedri 2 8 120 0 0", "afedri 2 2 4 0 0"})); // 9 999 900 Hz
    // The gain was already sent by the set-up, so setting it again unchanged sends nothing.
    set_afedriusb_gain();
    EXPECT_EQ(heard(), Log{});
}

TEST_F(ControlDevices, FunCubeWaitsASecondForItsAnswer) {
    FcdTuner tuner;
    EXPECT_EQ(tuner.set_frequency(7050000), 7050000u);
    set("silent");
    // Without an answer the result is empty, not the frequency asked for, though the command
    // itself was sent.
    EXPECT_EQ(tuner.set_frequency(7100000), std::nullopt);
    EXPECT_EQ(heard(), (Log{"funcube 101 7050000", "funcube 101 7100000", "funcube waits 1000"}));
}

TEST_F(ControlDevices, ElektorRepeatsOnlyWhatFailed) {
    ASSERT_TRUE(load_ftdi_library());
    ElektorUnit unit;
    set("glitch");
    EXPECT_FALSE(unit.set_elektor_mux(5));
    // The first call here repeats the one that failed, the second finds 5 already set and sends
    // nothing, and the attenuation adds the other line.
    EXPECT_TRUE(unit.set_elektor_mux(5) && unit.set_elektor_mux(5) && unit.set_elektor_att(-20));
    EXPECT_EQ(heard(), (Log{"ftdi 1 94", "ftdi 1 d4"}));
}

} // namespace
} // namespace nivora
