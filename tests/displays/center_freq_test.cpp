#include "core/params/device_codes.h"
#include "core/params/fg.h"
#include "core/params/graph_file.h"
#include "core/params/ui.h"
#include "core/platform/files.h"
#include "core/screen/redraw.h"
#include "displays/frequency/frequency_window.h"
#include "hardware/dispatch.h"
#include "support/temp_folder.h"
#include "wideband/listening.h"
#include "wideband/rings/fft1.h"
#include "wideband/waterfall_axis.h"

#include <gtest/gtest.h>

namespace nivora {
namespace {

// Every path that moves the centre frequency goes through set_center_freq; what it asks to follow is what
// reaches the receiver's input thread, the dial, the listening frequency, the window and the file.
TEST(CenterFreq, EachFollowUpReachesWhatItNames) {
    const TempFolder folder;
    center_freq_follow_up.connect(follow_center_freq);
    ui = {.rx_input_mode = IQ_DATA, .rx_ad_device_no = DEV_AIRSPY_HF};
    timf2_sampling_speed = 192000;
    wg_lowest_freq = 0;
    wg_highest_freq = 1e12;
    clear_mix1_row(0);
    const int tunes = rx_freq_counter;
    const int redraws = redraw_request[redraw_center_freq];
    const double low_edge_hz = spectrum_low_edge_hz;

    set_center_freq(7.1); // a driver's fit, or a frequency that came with the input
    EXPECT_EQ(fg.center_freq, 7.1);
    EXPECT_EQ(rx_freq_counter, tunes);
    EXPECT_EQ(spectrum_low_edge_hz, low_edge_hz);

    set_center_freq(7.2, {.place = true}); // the network sender has retuned
    EXPECT_EQ(rx_freq_counter, tunes);
    EXPECT_NEAR(spectrum_low_edge_hz, 7.2e6 - 96000, 1e-3);

    set_center_freq(7.3, {.tune = true}); // a step button
    EXPECT_EQ(rx_freq_counter, tunes + 1);
    EXPECT_NEAR(spectrum_low_edge_hz, 7.3e6 - 96000, 1e-3);
    EXPECT_EQ(redraw_request[redraw_center_freq], redraws);
    EXPECT_LT(mix1_freq[0], 0);
    EXPECT_FALSE(file_exists(graph_file_name(GRAPH_FG)));

    // The keys that move the receiver to the transmit frequency listen on it too.
    set_center_freq(14.074, {.tune = true, .listen = true, .redraw = true, .save = true});
    EXPECT_EQ(rx_freq_counter, tunes + 2);
    EXPECT_NEAR(mix1_freq[0], 96000, 1e-3);
    EXPECT_EQ(redraw_request[redraw_center_freq], redraws + 1);
    EXPECT_TRUE(file_exists(graph_file_name(GRAPH_FG)));

    center_freq_follow_up.connect(nullptr);
    ui = {};
}

} // namespace
} // namespace nivora
