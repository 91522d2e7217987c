/*
 * Carries finished frames from the transmitter through a ring to the sound device and switches the
 * PTT around them. open_tx_output sets the block sizes that the TxOutput constructor reads, and
 * start must follow before send passes anything on. A send works under one lock: PTT on if keyed,
 * frames into the ring, whole blocks to a wave device, PTT off once the keyed frames have been
 * played. unkey_transmitter can cut in from another thread and blocks further sending until the
 * next start.
 */
#include "transmitter/output/tx_output.h"

#include "core/base/ring.h"
#include "core/base/saturate.h"
#include "core/threads/kill.h"
#include "core/threads/sys_command.h"
#include "hardware/parport/parport.h"
#include "hardware/si570/si570.h"
#include "hardware/tx_control.h"
#include "streams/sound/tx_streams.h"
#include "streams/tx_keying.h"
#include "transmitter/transmitter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

namespace nivora {
namespace {

/// Held over a PTT change and the write that follows it, so that neither can slip in behind an unkeying.
std::timed_mutex sending;
constexpr std::chrono::milliseconds UNKEY_PATIENCE{200};

Shared<bool> held_unkeyed = true;

constexpr int MIN_PILOT_DB = 50;
constexpr int MAX_PILOT_DB = 130;

void switch_ptt(PttState state) {
    if (tx_ptt_state.exchange(state) != state)
        switch_tx_rx(state == PTT_TRANSMIT);
}

/// What may still be on its way to the converter when the queues are empty.
int unseen_frames() {
    return snd[TXDA].block_frames + (uses_portaudio(TXDA) ? txda_library_latency.load() : 0);
}

} // namespace

void unkey_transmitter() {
    // Set before the lock is sought, so that a send in the middle of tx_output_write leaves its
    // loop. If the lock does not come within 200 ms, the unkeying goes ahead without it.
    held_unkeyed = true;
    const std::unique_lock lock(sending, std::chrono::system_clock::now() + UNKEY_PATIENCE);
    snd[TXDA].open_flag.replace(SND_OPEN_RUN, SND_OPEN_IDLE);
    drop_txda();
    parport_force_receive();
    si570_force_receive();
    tx_ptt_state = PTT_RECEIVE;
    cw_key_down = false;
}

bool open_tx_output(int block_frames, int error_code) {
    const bool wide = ui.tx_da_bytes != 2;
    tx_out_format = (wide ? TX_FORMAT_32_BITS : 0) | (ui.tx_da_channels == 2 ? TX_FORMAT_STEREO : 0);
    snd[TXDA].framesize = ui.tx_da_channels * (wide ? 4 : 2);
    snd[TXDA].block_bytes = snd[TXDA].framesize * block_frames;
    tx_out.tx_out_size = round_up_to_power_of_2(ui.tx_da_speed); // half a second at least
    sys_command_wait(SYS_COMMAND_OPEN_TX_OUTPUT);
    if (txda_open_error != OPEN_OK)
        nvrerr(error_code);
    return !kill_all_flag;
}

float tx_pilot_ampl() {
    return std::pow(10.0f,
                    -0.05f * static_cast<float>(std::clamp(ui.tx_pilot_tone_db, MIN_PILOT_DB, MAX_PILOT_DB)));
}

TxOutput::TxOutput(MemoryBlock& memory, int largest_block) : device_block_(snd[TXDA].block_bytes) {
    const int eight_blocks = 8 * 2 * std::max<int>(largest_block, snd[TXDA].block_frames);
    tx_out.tx_out_size = round_up_to_power_of_2(std::max(tx_out.tx_out_size, eight_blocks));
    tx_out.tx_out_mask = tx_out.tx_out_size - 1;
    memory.add_memalloc(2, tx_out.tx_out_float, tx_out.tx_out_size);
    tx_out.tx_out_wr = tx_out.tx_out_rd = 0;
    held_unkeyed = true;
}

bool TxOutput::unkeyed() const {
    return held_unkeyed || kill_all_flag;
}

void TxOutput::start(double silence_seconds) {
    tx_out.tx_out_wr = tx_out.tx_out_rd;
    // send drops everything while this is set, so it has to be cleared before the silence goes
    // out.
    held_unkeyed = false;
    // A quarter of the mask in frames is half the ring in floats, so the silence fits into the
    // empty ring.
    send(std::vector<Complex>(clamp_to_int(silence_seconds * ui.tx_da_speed, 0, tx_out.tx_out_mask / 4)),
         false);
    snd[TXDA].open_flag = SND_OPEN_RUN;
    restart_statistics();
}

void TxOutput::send(std::span<const Complex> frames, bool keyed) {
    const std::scoped_lock lock(sending);
    if (unkeyed())
        return;
    tx_min_fill_ = std::min(tx_min_fill_, txda_fill());
    frames_since_keyed_ = keyed ? 0 : frames_since_keyed_ + std::ssize(frames);
    if (keyed)
        switch_ptt(PTT_TRANSMIT);
    append(frames);
    if (!uses_portaudio(TXDA))
        tx_output_write();
    if (!keyed && tx_ptt_state == PTT_TRANSMIT)
        release_ptt_when_played();
}

void TxOutput::append(std::span<const Complex> frames) {
    // A block that does not fit is dropped whole. The limit is one less than the size, since a
    // full ring would look like an empty one.
    if (2 * std::ssize(frames) > tx_out.tx_out_mask - tx_out.waiting())
        return;
    int position = tx_out.tx_out_wr;
    for (const float value : as_floats(frames)) {
        tx_out.tx_out_float[position] = value;
        position = tx_out.after(position, 1);
    }
    tx_out.tx_out_wr = position;
}

void TxOutput::tx_output_write() {
    while (frames_in_ring() >= snd[TXDA].block_frames && !unkeyed()) {
        take_tx_frames(device_block_);
        write_txda(device_block_);
    }
}

void TxOutput::release_ptt_when_played() {
    // Frames leave in order, so once at least as many unkeyed frames have followed as are still
    // queued, the last keyed one is out. With 300 in the ring, 1000 in the device and 512 unseen,
    // that takes 1812.
    if (frames_since_keyed_ >= frames_in_ring() + frames_in_device() + unseen_frames())
        switch_ptt(PTT_RECEIVE);
}

int TxOutput::frames_in_ring() const {
    return tx_out.waiting() / 2;
}

int TxOutput::frames_in_device() const {
    return uses_portaudio(TXDA) ? 0 : txda_fill();
}

double TxOutput::queued_seconds() const {
    return static_cast<double>(frames_in_ring() + frames_in_device()) / ui.tx_da_speed;
}

void TxOutput::restart_statistics() {
    tx_min_fill_ = txda_fill();
}

} // namespace nivora
