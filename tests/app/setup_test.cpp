#include "app/sound_setup/sound_setup.h"
#include "app/wiring/wiring.h"

#include "core/params/device_codes.h"
#include "core/params/ui.h"
#include "core/threads/slots.h"
#include "hardware/receivers/catalogue.h"

#include <gtest/gtest.h>

namespace nivora {
namespace {

TEST(ReceiverCatalogue, EveryReceiverStartsAnInputThread) {
    wire_everything();
    for (int code = DEV_SDR14; code <= DEV_AIRSPY_HF; ++code) {
        const Receiver* receiver = find_receiver(code);
        ASSERT_NE(receiver, nullptr) << code;
        EXPECT_TRUE(thread_entry.at(receiver->thread_slot).connected()) << receiver->name;
    }
}

TEST(InputDescription, NamesTheInputAsTheMenuShowsIt) {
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

} // namespace
} // namespace nivora
