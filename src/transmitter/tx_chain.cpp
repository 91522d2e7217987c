/*
 * Runs what transmit chains have in common: waiting for the microphone, starting, sending and
 * keeping the delay steady. Each event leads to `work`, which generates output while keyed, and
 * otherwise discards input until the microphone has settled and then restarts. `send` reports the
 * delay after every block, which closes the loop through the regulator's ratio.
 */
#include "transmitter/tx_chain.h"

#include "core/base/saturate.h"
#include "core/params/readout_flags.h"
#include "core/params/tg.h"
#include "core/platform/clock.h"
#include "core/screen/text.h"
#include "core/threads/events.h"
#include "core/threads/kill.h"
#include "hardware/tx_carrier.h"
#include "hardware/tx_control.h"
#include "streams/sound/snd.h"
#include "transmitter/microphone.h"
#include "transmitter/transmitter.h"
#include "transmitter/txproc_file.h"

#include <cmath>

namespace nivora {
namespace {

constexpr double TICK_PATIENCE_SECONDS = 0.05;
constexpr double DEAD_MICROPHONE_SECONDS = 0.5;
constexpr double REGULATION_SECONDS = 5;
constexpr double TIMING_LINE_SECONDS = 0.1;

} // namespace

// Both streams must be open, as their rates are used here. At 100 output interrupts a second, the
// regulator is given 5 * 100 = 500.
TxChain::TxChain(const Shape& shape)
    : output_(memory_, shape.block_frames),
      regulator_(shape.loop, shape.resample_ratio, saturate(REGULATION_SECONDS * snd[TXDA].interrupt_rate),
                 static_cast<double>(shape.block_frames) / ui.tx_da_speed),
      settling_seconds_(shape.settling_seconds), last_tick_time_(nvr_current_time()),
      statistics_restart_(timing_reset_count) {
    reserve_mic_ring(memory_, shape.micsize);
    // Allocates what has been reserved, so every reservation, also that of `output_`, must come
    // before it.
    memory_.memalloc();
}

void TxChain::serve() {
    if (nvr_await_event(EV_TXDA_TICK, TICK_PATIENCE_SECONDS)) {
        last_tick_time_ = nvr_current_time();
        work();
        show_timing();
    } else if (!output_.unkeyed() && nvr_current_time() - last_tick_time_ > DEAD_MICROPHONE_SECONDS) {
        // One missed wait of 50 ms is not enough; the microphone must have been quiet for over
        // half a second.
        unkey_transmitter();
    }
}

void TxChain::work() {
    if (statistics_restart_.take())
        output_.restart_statistics();
    if (!output_.unkeyed())
        return generate();
    // What has piled up meanwhile says nothing about the microphone's pace, so it counts for little.
    settled_seconds_ += std::min(discard_input(), settling_seconds_ / 4);
    // When 100 ms are asked for, a call counts for 25 ms at most, so a start takes at least four
    // calls.
    if (settled_seconds_ >= settling_seconds_ && !kill_all_flag) {
        settled_seconds_ = 0;
        restart();
    }
}

double TxChain::tx_total_delay() const {
    return static_cast<double>(mic_waiting_frames()) / ui.tx_ad_speed + backlog_seconds() +
           output_.queued_seconds();
}

void TxChain::start_output(double silence_seconds, std::optional<double> target_delay) {
    regulator_.restart(target_delay);
    output_.start(silence_seconds);
}

void TxChain::retune() {
    // The level is an attenuation of the amplitude: 20 dB gives 0.1.
    modulator_.tune(tx_carrier_step, static_cast<float>(std::pow(10, -tg.level_db / 20)), tx_pilot_ampl());
}

void TxChain::send(std::span<const Complex> frames, bool keyed) {
    output_.send(frames, keyed);
    // Measured after queueing, since the block has already left the chain's backlog and would
    // otherwise be missing from the sum.
    regulator_.measure(tx_total_delay());
}

void TxChain::show_timing() {
    if (!delay_time_display || last_tick_time_ - last_shown_time_ < TIMING_LINE_SECONDS)
        return;
    last_shown_time_ = last_tick_time_;
    const bool second_row = txproc_kind() == TXPROC_SSB && !output_.unkeyed();
    text_at_cell(0, timing_row_ + (second_row ? 1 : 0), timing_line());
}

bool install_tx_chain(std::unique_ptr<TxChain> chain) {
    tx_chain = std::move(chain);
    // The chain is in place before this test, so `close_transmitter` frees it after a failure too.
    if (!tx_chain->usable())
        nvrerr(ERR_NO_MEMORY_FOR_TX);
    if (kill_all_flag)
        return false;
    nvr_create_event(EV_TXDA_TICK);
    // The event exists by now, so the first block that arrives can already signal it.
    snd[TXAD].open_flag = SND_OPEN_RUN;
    return true;
}

void place_tx_carrier(double hz) {
    tx_carrier_freq = hz;
    // The hardware may still move the carrier, so the oscillator is made afterwards.
    set_tx_frequency();
    make_tx_carrier_nco();
}

} // namespace nivora
