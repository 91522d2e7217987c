/*
 * Turns microphone input or a radar pattern into a keyed carrier, in two halves joined by a ring
 * of key levels. On the microphone thread analyse() reduces each group of frames to one level. On
 * the output thread generate() stretches the levels over output frames, and cw_keying() shapes
 * each frame and sends full blocks. The microphone's sample count is the clock for both tone and
 * radar keying, whereas the hand key is read directly and bypasses the ring.
 */
#include "transmitter/cw/cw_chain.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/cwproc.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/threads/kill.h"
#include "core/threads/slots.h"
#include "hardware/tx_control.h"
#include "streams/sound/tx_streams.h"
#include "streams/tx_keying.h"
#include "transmitter/microphone.h"
#include "transmitter/transmitter.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_CW_EDGE_TOO_LONG = 1076;
constexpr int ERR_MICROPHONE_TOO_SLOW = 1148;

constexpr double BLOCK_SECONDS = 0.0005;
constexpr int SETTLING_BLOCKS = 32;
constexpr int FEWEST_FRAMES_FOR_A_TONE = 4;

bool in_radar() {
    return rx_mode == RX_MODE_RADAR;
}

double rate_ratio() {
    return static_cast<double>(ui.tx_da_speed) / ui.tx_ad_speed;
}

/// Half a device block, which halves the time from the key to the PTT.
int block_frames() {
    return std::max(1, snd[TXDA].block_frames / 2);
}

/// The operator chose the speed and can choose a faster one; a run ends at once.
void refuse_slow_microphone() {
    {
        const ScreenPause pause;
        nvr_clear_screen();
        show_error_text(2, ERR_MICROPHONE_TOO_SLOW);
    }
    mode_result = RESULT_OPEN_FAILED;
}

} // namespace

int CwChain::key_decimation() {
    int decimation = 1;
    // At 48000 Hz the rate goes 25200, 12600, 6300, 3150, which gives a decimation of 8 and 6000
    // entries a second. RADAR starts from 12600 and ends with 4.
    for (int rate = saturate(0.525 * ui.tx_ad_speed) / (in_radar() ? 2 : 1); rate > 4000; rate /= 2)
        decimation *= 2;
    return decimation;
}

// The key ring holds at least a second: 6000 entries a second get 8192 places. key_decimation_
// must stay declared ahead of the storage and mic_group_, whose sizes are computed from it.
CwChain::CwChain(int micsize)
    : TxChain({.micsize = micsize,
               .block_frames = block_frames(),
               .resample_ratio = rate_ratio(),
               .loop = TxDelayRegulator::CW_LOOP,
               .settling_seconds = SETTLING_BLOCKS / snd[TXAD].interrupt_rate}),
      key_decimation_(key_decimation()),
      cw_key_storage_(round_up_to_power_of_2(ui.tx_ad_speed / key_decimation_)),
      tone_detector_(mic_channels(), mic_has_wide_samples()), mic_group_(key_decimation_ * mic_channels()),
      block_(block_frames()) {
    const int size = static_cast<int>(cw_key_storage_.size());
    cw_key_ring_.attach(cw_key_storage_, size);
    // A holding reader makes room() count the entries not yet taken, so analyse() cannot overwrite
    // them.
    keying_.set_role(ReaderRole::HOLDS);
    keying_.hold_within(size - 1); // the key ring has always let one entry less wait
    follow_rise_time();
}

void CwChain::analyse() {
    // The group is skipped even when its level finds no room, so a stalled output thread does not
    // make the microphone input pile up.
    for (; mic_waiting_frames() >= key_decimation_; skip_mic_frames(key_decimation_)) {
        const float level = next_key_level();
        if (cw_key_ring_.room() > 0) {
            cw_key_ring_.item(cw_key_ring_.written())[0] = level;
            cw_key_ring_.publish(1);
        }
    }
}

float CwChain::next_key_level() {
    if (in_radar()) {
        const auto steps = [this](long ms) {
            // Converts milliseconds to key entries: 20 ms at 48000 Hz with a decimation of 4 is
            // 240.
            return saturate(ms * ui.tx_ad_speed / (1000L * key_decimation_));
        };
        return radar_pattern_.next(steps(cwproc.radar_interval), steps(cwproc.radar_pulse));
    }
    // This only looks at the frames; the loop in analyse() consumes them.
    peek_mic_frames(mic_group_);
    return tone_detector_.level(mic_group_);
}

double CwChain::entry_seconds() const {
    return static_cast<double>(key_decimation_) / ui.tx_ad_speed;
}

double CwChain::discard_input() {
    const int entries = waiting_entries();
    keying_.advance(entries);
    return entries * entry_seconds();
}

void CwChain::restart() {
    envelope_.reset();
    // A full position makes generate() fetch a fresh entry before its first frame.
    cw_frac_pos_ = 1;
    tx_block_pos_ = 0;
    block_keyed_ = false;
    const double block_times = 1 / snd[TXDA].interrupt_rate + 1 / snd[TXAD].interrupt_rate;
    // With both streams at 100 blocks a second and a margin of 5 ms the target is 1.5 * 0.02 +
    // 0.005 = 0.035 s.
    const double target_delay = 1.5 * block_times + 0.001 * std::max<int>(0, cwproc.delay_margin);
    start_output(target_delay, target_delay);
}

void CwChain::generate() {
    read_hand_key();
    retune();
    // A decimation of 8 and a ratio of 2 give 1/16, so each key entry lasts 16 output frames.
    // Reading the ratio on each call lets the regulator's corrections take effect.
    const double entries_per_frame = 1 / (key_decimation_ * regulator().ratio());
    while (!output().unkeyed()) {
        for (; cw_frac_pos_ >= 1; cw_frac_pos_ -= 1) {
            // Returning here leaves the position at 1 or more, so the next call resumes by
            // fetching the entry that was due.
            if (waiting_entries() == 0)
                return;
            const float level = cw_key_ring_.item(keying_.position())[0];
            // The level has been copied by now; advancing gives its place back to the microphone
            // thread.
            keying_.advance(1);
            cw_tone_state_ = level > KEY_THRESHOLD;
            if (level_watcher)
                level_watcher(level);
        }
        cw_frac_pos_ += entries_per_frame;
        cw_keying();
    }
}

void CwChain::follow_rise_time() {
    const int wanted = cwproc.rise_time;
    // The table is rebuilt only when the setting differs from the one in use, as this runs for
    // every silent frame.
    if (wanted != envelope_.rise_microseconds() &&
        !envelope_.make_cw_rise_table(ui.tx_da_speed, wanted, ui.tx_pilot_microsec))
        nvrerr(ERR_CW_EDGE_TOO_LONG);
}

bool CwChain::key_is_down() const {
    if (in_radar())
        return cw_tone_state_;
    return (cwproc.hand_key && hand_key_state) || (cwproc.tone_key && cw_tone_state_);
}

/// Makes one frame, and sends the block that it completes.
void CwChain::cw_keying() {
    // A new rise time waits for silence, since changing the table during an edge would make the
    // amplitude jump.
    if (envelope_.silent())
        follow_rise_time();
    // Switching off is a key-up to the envelope, so that the carrier ends without a click.
    const bool key_down = tx_output_on && key_is_down();
    const auto [amplitude, pilot] = envelope_.next(key_down);
    // One frame with carrier or pilot marks the whole block as keyed; the exchange at the send
    // clears the mark for the next block.
    block_keyed_ |= amplitude > 0 || pilot;
    block_[tx_block_pos_] = modulator_.next(amplitude, pilot);
    if (++tx_block_pos_ < block_.size())
        return;

    // The sidetone's flag changes once a block and shows the key as it was at the block's last
    // frame.
    cw_key_down = key_down;
    tx_block_pos_ = 0;
    tx_key_backlog_ = waiting_entries() * entry_seconds();
    send(block_, std::exchange(block_keyed_, false));
}

double CwChain::backlog_seconds() const {
    // Frames already made but still in the unfinished block count as delay too.
    return waiting_entries() * entry_seconds() + static_cast<double>(tx_block_pos_) / ui.tx_da_speed;
}

std::string CwChain::timing_line() const {
    const double frame_seconds = 1.0 / ui.tx_da_speed;
    const int in_device = txda_fill();
    // With PortAudio txda_fill() already counts the output ring, so zero here avoids showing the
    // same frames twice.
    const int in_ring = uses_portaudio(TXDA) ? 0 : output().frames_in_ring();
    return (uses_portaudio(TXAD) ? "" : format("AD %.5f", 0.0)) +
           format(" m.timf %.5f mic_key %.5f txout %.5f DA %.5f MIN %.5f [%.5f] tot %.5f",
                  static_cast<double>(mic_waiting_frames()) / ui.tx_ad_speed,
                  waiting_entries() * entry_seconds(), in_ring * frame_seconds, in_device * frame_seconds,
                  output().tx_min_fill() * frame_seconds, tx_key_backlog_, tx_total_delay());
}

CwChain* open_cw_chain() {
    // Tone keying needs a group of at least 4 frames: 12000 Hz gives only 2 and is refused, 16000
    // Hz gives 4. RADAR does not measure the samples and is exempt.
    if (CwChain::key_decimation() < FEWEST_FRAMES_FOR_A_TONE && !in_radar()) {
        refuse_slow_microphone();
        return nullptr;
    }
    if (kill_all_flag || !open_microphone(BLOCK_SECONDS))
        return nullptr;
    const int micsize = set_micsize(BLOCK_SECONDS, false);
    // For example 24 frames of 2 channels at a ratio of 2 make 96, rounded up to 128.
    const int output_block = round_up_to_power_of_2(saturate(micsize * mic_channels() * rate_ratio()));
    if (!open_tx_output(output_block, ERR_TX_OUTPUT_NOT_OPENED))
        return nullptr;

    // The constructor reads block sizes and interrupt rates from snd, which opening the streams
    // may change, so it must come after both.
    auto chain = std::make_unique<CwChain>(micsize);
    // The pointer is taken before the move empties `chain`, and is handed out only if the
    // installation succeeds.
    CwChain* const installed = chain.get();
    place_tx_carrier(cwproc.carrier_freq);
    return install_tx_chain(std::move(chain)) ? installed : nullptr;
}

} // namespace nivora
