#include "app/sound_setup/rx_screens.h"
#include "app/sound_setup/sound_setup.h"
#include "app/wiring/wiring.h"
#include "core/platform/files.h"
#include "core/screen/fonts.h"
#include "core/screen/frame_buffer.h"
#include "streams/sound/portaudio.h"
#include "streams/sound/setup_log.h"
#include "support/temp_folder.h"

#include "core/params/device_codes.h"
#include "core/params/ui.h"
#include "core/threads/slots.h"
#include "hardware/receivers/catalogue.h"

#include <gtest/gtest.h>
#include <portaudio.h>

#include <filesystem>

namespace nivora {
namespace {

TEST(ReceiverCatalogue, EveryReceiverStartsAnInputThread) {
    // Has to come first, as the entries of the threads are connected by it and the loop asks for
    // just that.
    wire_everything();
    for (int code = DEV_SDR14; code <= DEV_AIRSPY_HF; ++code) {
        const Receiver* receiver = find_receiver(code);
        // Stops the test at a code without a receiver, before the pointer is used. The codes in
        // this range must therefore have no gaps.
        ASSERT_NE(receiver, nullptr) << code;
        EXPECT_TRUE(thread_entry.at(receiver->thread_slot).connected()) << receiver->name;
    }
}

TEST(InputDescription, NamesTheInputAsTheMenuShowsIt) {
    // The texts are compared exactly: with ExtIO in use they end in a blank, and without it they
    // do not.
    const struct {
        int device, use_extio, extio_type;
        const char* text;
    } cases[] = {
        {3, 1, EXTIO_TYPE_SOUNDCARD, "Soundcard "}, // the plug-in tunes, a sound card delivers
        {DEV_EXTIO_CALLBACK, 2, 6, "Callback "},    {3, 0, 0, "Soundcard"},
        {DEV_ELAD_FDMS1, 0, 0, "ELAD FDM-S1"},      {DEV_DISABLED, 0, 0, "Hardware disabled"},
    };
    for (const auto& [device, use_extio, extio_type, text] : cases) {
        ui = {};
        ui.rx_ad_device_no = device;
        ui.use_extio = use_extio;
        ui.extio_type = extio_type;
        EXPECT_EQ(rx_input_description(), text) << device << ' ' << extio_type;
    }
}

/// Two capture cards and one playback card; the answer to opening them is the test's.
WaveError card_answer = WaveError::NONE;

std::vector<WaveDeviceInfo> two_cards(WaveDirection) {
    return {{"hw:0", "Card A"}, {"hw:1", "Card B"}};
}

// One answer serves every card in both directions, so input and output share their fate within a
// case and a single `kept` describes both.
WaveCapabilities open_card(WaveDirection, int) {
    return {card_answer, true, true};
}

TEST(SoundSetupSummary, KeepsACardThatCannotBeOpenedAndForgetsOneThatIsGone) {
    const TempFolder folder;
    create_frame_buffer(1024, 768);
    select_font_size(2);
    // A card that is busy or whose driver fails is still there, and its number stays. BAD_DEVICE
    // and NO_DRIVER count as gone. In the last case BUSY cannot save the numbers 2 and 5, because
    // the list ends at 1.
    const struct {
        WaveError answer;
        int input, output;
        bool kept;
        const char* shown;
    } cases[] = {
        {WaveError::BUSY, 1, 0, true, "BUSY now: another program may hold it; kept"},
        {WaveError::OTHER, 1, 0, true, "driver error now"},
        {WaveError::BAD_DEVICE, 1, 0, false, "SOUNDCARD device number 1 : INVALID DEVICE"},
        {WaveError::NO_DRIVER, 1, 0, false, "SOUNDCARD device number 1 : INVALID DEVICE"},
        {WaveError::NONE, 1, 0, true, "SOUNDCARD device   = Card B"},
        {WaveError::BUSY, 2, 5, false, "SOUNDCARD device number 5 : INVALID DEVICE"}, // not listed at all
    };
    for (const auto& [answer, input, output, kept, shown] : cases) {
        // show_rx_setup may have reset the device numbers in the case before, so each case fills
        // ui from the start.
        ui = {};
        ui.rx_input_mode = IQ_DATA;
        ui.rx_ad_channels = 2;
        ui.rx_ad_device_no = input;
        ui.rx_da_device_no = output;
        card_answer = answer;
        {
            // The block destroys the log before its file is read back below.
            const SetupLog log("summary.log");
            show_rx_setup({two_cards, open_card});
        }
        const std::string text = read_text_file("summary.log", 1 << 16).value_or("");
        EXPECT_NE(text.find(shown), std::string::npos) << text;
        EXPECT_EQ(ui.rx_ad_device_no, kept ? input : DEV_NOT_DEFINED) << text;
        EXPECT_EQ(ui.rx_da_device_no, kept ? output : DEV_NOT_DEFINED) << text;
        // The rest of the set-up is described for a card that is kept.
        EXPECT_EQ(text.find("radio interface    = One Rx channel, two audio channels") != std::string::npos,
                  kept)
            << text;
    }
}

/// The summary of cards that PortAudio plays, through its stand-in (tests/fakes/sound/portaudio.cpp), whose
/// answer to every question about a format the test writes.
class PortAudioSummary : public testing::Test {
protected:
    PortAudioSummary() {
        setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
        std::filesystem::create_symlink(PORTAUDIO_FAKE, user_folder(Folder::LIBRARIES) + pa_dll_names[0]);
        create_frame_buffer(1024, 768);
        select_font_size(2);
    }

    ~PortAudioSummary() override {
        // With ui cleared, no direction asks for PortAudio any more when update_portaudio runs.
        // The folder with the link still exists then, since members are destroyed after this body.
        ui = {};
        update_portaudio();
        unsetenv("XDG_DATA_HOME");
    }

    TempFolder folder_;
};

TEST_F(PortAudioSummary, KeepsADeviceThatAnotherProgramHoldsAndForgetsOneThatIsGone) {
    // Input and output have separate results here, because in the last case they differ: input 5
    // is not listed and is forgotten, while output 0 is merely busy and is kept.
    const struct {
        PaError answer;
        int input;
        bool input_kept, output_kept;
        const char* shown;
    } cases[] = {
        {paDeviceUnavailable, 1, true, true,
         "PORTAUDIO device number 1 : BUSY now: another program may hold it; kept"},
        {paInvalidDevice, 1, false, false, "PORTAUDIO device number 1 : INVALID DEVICE"},
        {paFormatIsSupported, 1, true, true, "SOUNDCARD device   = Card B"},
        {paDeviceUnavailable, 5, false, true,
         "PORTAUDIO device number 5 : INVALID DEVICE"}, // not listed at all
    };
    for (const auto& [answer, input, input_kept, output_kept, shown] : cases) {
        ui = {};
        ui.native_alsa = USE_PA_RXAD | USE_PA_RXDA | 1 << PA_DLL_SHIFT;
        // Reads the choice of PortAudio from ui, so the flags are set before it, and without the
        // library the rest of the case would mean nothing.
        ASSERT_TRUE(update_portaudio());
        ui.rx_input_mode = IQ_DATA;
        ui.rx_ad_channels = 2;
        ui.rx_ad_device_no = input;
        ui.rx_da_device_no = 0;
        // The answer is written as a number and has to be in the file before show_rx_setup asks
        // about the formats.
        ASSERT_TRUE(replace_file("portaudio_answer", std::to_string(answer)));
        {
            const SetupLog log("summary.log");
            show_rx_setup();
        }
        const std::string text = read_text_file("summary.log", 1 << 20).value_or("");
        EXPECT_NE(text.find(shown), std::string::npos) << text;
        EXPECT_EQ(ui.rx_ad_device_no, input_kept ? input : DEV_NOT_DEFINED) << text;
        EXPECT_EQ(ui.rx_da_device_no, output_kept ? 0 : DEV_NOT_DEFINED) << text;
    }
}

} // namespace
} // namespace nivora
