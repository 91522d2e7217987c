/*
 * Gives a test a receive chain driven by global settings: the constructor writes the defaults, the
 * test changes what it needs, build() turns the result into sizes and buffers, and the destructor
 * frees them. The globals outlive the fixture, so whatever reset_settings() does not write, such
 * as file_input_state, has to be put back by the test that changed it.
 */
#pragma once

#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/params/wg.h"
#include "core/screen/frame_buffer.h"
#include "core/threads/kill.h"
#include "streams/timf1.h"
#include "support/temp_folder.h"
#include "wideband/setup/rx_buffers.h"
#include "wideband/setup/rx_sizes.h"

#include <gtest/gtest.h>

#include <random>

namespace nivora::test {

/// The receive chain without threads, in an empty folder. It starts out as 96 kHz I/Q with 8192 bins.
class ReceiveChain : public ::testing::Test {
protected:
    ReceiveChain() {
        screen_width = 1024;
        screen_height = 768;
        reset_settings();
    }
    ~ReceiveChain() override { free_rx_buffers(); }

    static void reset_settings() {
        // Replaces the whole of ui, so set_input() has to come after it.
        ui = {.max_dma_rate = 300, .operator_skil = OPERATOR_NEWCOMER, .min_dma_rate = 30};
        set_input(IQ_DATA);
        rx_mode = RX_MODE_SSB;
        mode_result = RESULT_NONE;
        kill_all_flag = false;
        nvrerr_code = 0;
        wg.avg1num = 1;
        genparm = {};
        genparm[GP_FIRST_FFT_BANDWIDTH] = 25;
        genparm[GP_FIRST_FFT_WINDOW] = genparm[GP_SECOND_FFT_WINDOW] = 2;
        genparm[GP_FIRST_FFT_STORAGE_TIME] = genparm[GP_SECOND_FFT_STORAGE_TIME] = 1;
        genparm[GP_FIRST_FFT_AMPLITUDE] = 2000;
        genparm[GP_FIRST_MIXER_BANDWIDTH_REDUCTION] = 4;
        genparm[GP_FIRST_MIXER_NO_OF_CHANNELS] = 1;
        genparm[GP_BASEBAND_STORAGE_TIME] = 2;
    }

    static void set_input(int mode, int rate = 96000) {
        ui.rx_input_mode = mode;
        ui.rx_rf_channels = mode & TWO_RF_CHANNELS ? 2 : 1;
        // I/Q takes two A/D channels for each RF channel: IQ_DATA | TWO_RF_CHANNELS gives 2 x 2 =
        // 4.
        ui.rx_ad_channels = ui.rx_rf_channels * (mode & IQ_DATA ? 2 : 1);
        ui.rx_ad_speed = rate;
    }

    static bool build() {
        // The old buffers go first, so that a test can build again with other settings.
        free_rx_buffers();
        return set_rx_sizes() && init_rx_buffers(true);
    }

    static void fill_input_with_noise() {
        // The default seed gives the same noise on every run.
        std::mt19937 generator;
        for (std::int32_t& word : timf1_int())
            word = static_cast<std::int32_t>(generator());
    }

private:
    TempFolder folder_;
};

} // namespace nivora::test
