/*
 * Conditions each block of input samples in place, publishes it in timf1 and wakes the threads
 * that wait for it. An input thread calls start_screen_pacing once, then repeatedly fills
 * rxin_block() and calls rx_input_block_done. Whatever alters the samples or the time stamp comes
 * before the publish, because readers may take the block from then on. Input that arrives as
 * transforms goes through rx_remote_block_done, which counts and paces without touching timf1. The
 * mute and the test signal keep their state from one block to the next.
 */
#include "streams/input_block.h"

#include "core/base/random.h"
#include "core/base/saturate.h"
#include "core/params/device_codes.h"
#include "core/params/fg.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/screen/redraw.h"
#include "core/threads/events.h"
#include "streams/network_state.h"
#include "streams/recording/playback_state.h"
#include "streams/recording/raw_recorder.h"
#include "streams/sound/snd.h"
#include "streams/test_signal.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace nivora {
namespace {

constexpr double SCREEN_WAKE_INTERVAL = 0.1; // s

/// Follows the transmitter's key, each way after its delay.
class KeyMute {
public:
    // The first block that finds key and mute in disagreement only loads the delay, and the
    // following ones count it down. With a delay of 3, the key going down at block 1 mutes from
    // block 4 on.
    bool mutes_next_block() {
        if (cw_key_down == rx_input_muted_)
            return rx_input_muted_;
        if (tx_mute_count_ == 0)
            tx_mute_count_ = rx_input_muted_ ? tx_mute_off_time : tx_mute_on_time;
        else if (--tx_mute_count_ == 0)
            rx_input_muted_ = !rx_input_muted_;
        return rx_input_muted_;
    }

private:
    bool rx_input_muted_ = false;
    int tx_mute_count_ = 0;
};

KeyMute key_mute;
TestSignal test_signal;
RequestWatch peak_reset(timing_reset_count);

void write_test_signal(std::span<std::uint8_t> block) {
    test_signal.write(block, {.format = InputFormat::in_use(),
                              .direction = passband_direction,
                              .attenuation = test_signal_attenuation,
                              .noise_level = added_noise_level,
                              .round_down = input_truncation_mask != 0});
}

/// Keeps the mean: the lost bits are set to the middle of their range.
template <class Sample>
void truncate_samples(std::span<Sample> samples, int mask) {
    // The mask is a run of low bits. With mask 7, a sample of 21 becomes 16 + 4 = 20.
    for (Sample& sample : samples)
        sample = static_cast<Sample>((sample & ~mask) + (mask + 1) / 2);
}

template <class Sample>
void add_noise(std::span<Sample> samples, int level) {
    // The sum is formed in double and then saturated, so that noise on a sample near full scale
    // clips instead of wrapping round.
    for (Sample& sample : samples)
        sample = saturate<Sample>(static_cast<double>(sample) + nvr_gauss(level - 1));
}

template <class Sample>
void measure_peaks(std::span<Sample> samples) {
    // This is 0 for 16-bit samples and 16 for 32-bit ones, which puts both on one scale. It also
    // keeps std::abs from overflowing on the most negative 32-bit sample.
    constexpr int TO_16_BITS = 8 * sizeof(Sample) - 16;
    const auto channels = static_cast<std::size_t>(ui.rx_ad_channels);
    if (peak_reset.take())
        std::fill_n(ad_peak.begin(), channels, 1);

    // The Excalibur's driver keeps the peak of its wideband converter in element 0.
    const bool all_in_one = ui.rx_ad_device_no == DEV_EXCALIBUR && !input_is_file();
    for (std::size_t channel = 0; channel < channels; ++channel) {
        // When all channels go to element 1, each starts from the peak that the one before has
        // published, so the element ends up with the largest of them.
        Shared<int>& published = ad_peak[all_in_one ? 1 : channel];
        int peak = published;
        for (std::size_t i = channel; i < samples.size(); i += channels)
            peak = std::max(peak, std::abs(samples[i] >> TO_16_BITS));
        published = peak;
    }
}

// The order matters: truncation and noise also act on a muted block, and the peaks are measured
// last, so they include both.
template <class Sample>
void condition(std::span<Sample> samples) {
    if (key_mute.mutes_next_block())
        std::ranges::fill(samples, 1);
    // The mask and the noise level are shared with the keyboard thread. Each is read once, so the
    // value tested is the value used.
    if (const int mask = input_truncation_mask)
        truncate_samples(samples, mask);
    if (const int level = added_noise_level)
        add_noise(samples, level);
    if (amplitude_margin_display)
        measure_peaks(samples);
}

void pace_screen() {
    // With screen_wake_blocks at 5, the fifth call wakes the screen. While the input is not to
    // wake it, the count rests at 1, and the first block after that changes does so at once.
    if (screen_wake_countdown > 1) {
        --screen_wake_countdown;
    } else if (chain_pace.input_wakes_screen) {
        screen_wake_countdown = screen_wake_blocks;
        nvr_set_event(EV_SCREEN_WAKE);
    }
}

/// Whether the first FFT holds this run's input back, so that the input never needs to give way to it.
bool input_is_held = false;

/// The publish wakes the wideband thread once the input that it sleeps for is there.
void publish_block(int block_bytes) {
    // The count rises just before the position does, so a reader can see one without the other;
    // BlockReader::overtaken allows a margin of one block for that.
    ++input_block_count;
    timf1.publish(block_bytes);
    timf1_arrivals.advance(0, block_bytes);
    // The events come after the publish, so that a thread woken by them finds the block there.
    if (raw_record_flag)
        nvr_set_event(EV_WRAW_WAKE);
    if (net_sends() && !calib_run_flag)
        nvr_set_event(EV_SEND_WAKE);
}

} // namespace

std::span<std::uint8_t> rxin_block() {
    return timf1_block(timf1.written(), snd[RXAD].block_bytes);
}

void rx_input_block_done(bool more_follow) {
    // This is the block that the thread has just filled. It has to be fetched before the publish
    // moves the writer on.
    const std::span<std::uint8_t> block = rxin_block();
    if (test_signal_flag)
        write_test_signal(block);
    if ((ui.rx_input_mode & DWORD_INPUT) != 0)
        condition(as_samples<std::int32_t>(block));
    else
        condition(as_samples<std::int16_t>(block));

    // A recording supplies its own time of day, in seconds, in place of the clock. The stamp is
    // set before the publish, so a reader that wakes does not find the previous block's time.
    block_time_ms = input_is_file() ? saturate(1000 * playback_time_of_day()) : nvr_day_ms();
    publish_block(static_cast<int>(block.size()));
    renew_listen_freq_report();
    pace_screen();
    // Giving way is pointless when the first FFT already holds the input back, and is put off
    // while another block is waiting.
    if (!input_is_held && !more_follow)
        nvr_yield();
}

void rx_remote_block_done() {
    block_time_ms = nvr_day_ms();
    ++input_block_count;
    renew_listen_freq_report();
    pace_screen();
}

void start_screen_pacing() {
    // At 200 blocks a second this is 20. At 4 a second the product is 0.4, and the lower limit
    // makes each block wake the screen.
    screen_wake_blocks = std::max(1, saturate(SCREEN_WAKE_INTERVAL * snd[RXAD].interrupt_rate));
    screen_wake_countdown = screen_wake_blocks;
    input_is_held = timf1_wideband().role() == ReaderRole::HOLDS;
}

void reset_input_block_state() {
    // A fresh KeyMute is unmuted with no countdown under way. input_block_count runs on, as
    // BlockReader uses only differences from it.
    key_mute = {};
    block_time_ms = 0;
}

int input_bits() {
    const int width = (ui.rx_input_mode & DWORD_INPUT) != 0 ? 32 : 16;
    // A mask of 255 is 8 bits wide, which leaves 8 of 16 bits or 24 of 32; a mask of 0 leaves the
    // full width.
    return width - static_cast<int>(std::bit_width(static_cast<unsigned>(input_truncation_mask)));
}

} // namespace nivora
