// The RX output thread, and the handshake by which the narrowband thread parks it and lets it go.
//
//     command: OUTPUT_RESYNC -> RUN -> PAUSE -> OUTPUT_RESYNC
//
// The thread answers each with the status of the same name. It touches the baseband rings and the
// output's settings only between RUN and its answer to PAUSE.

#include "core/memory/memory_block.h"
#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/platform/clock.h"
#include "core/screen/notices.h"
#include "core/threads/slots.h"
#include "core/threads/sys_command.h"
#include "narrowband/narrowband_thread.h"
#include "narrowband/output/output.h"
#include "narrowband/output/output_clock.h"
#include "narrowband/output/playing.h"
#include "streams/sound/rx_output.h"

namespace nivora {
namespace {

constexpr int HANDSHAKE_POLL_US = 1000;

Shared<int>& command = thread_command_flag[THREAD_RXDA];
Shared<int>& status = thread_status_flag[THREAD_RXDA];

/// The sound card and the ring in front of it.
class Device {
public:
    /// A card that cannot be opened at the run's start ends the run, and the main menu says why.
    Device() {
        open();
        refused_ = rxda_open_fault != 0;
        if (refused_)
            end_run_for(rxda_open_fault);
    }
    ~Device() { close(); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const AudioFormat& format() const { return format_; }

    /// Opens the device again if the format or the block time has changed, and tells whether it did.
    /// A card that refuses the new format leaves the device closed: the chain runs on and its audio is
    /// dropped, as in a run that started without a card, so that the run and its recordings go on.
    bool follow_settings() {
        if (format_ == wanted_format() && block_time_ == baseband_block_time)
            return false;
        close();
        open();
        return true;
    }

    bool usable() const { return memory_.allocated() && !kill_all_flag && !refused_; }

    void discard_audio() {
        if (rxda_open_state != OUTPUT_CLOSED)
            reset_rxda();
        daout.rewind();
    }

private:
    static AudioFormat wanted_format() {
        return {.rate = genparm[GP_OUTPUT_SAMPLING_SPEED],
                .channels = rx_da_channels,
                .sample_bytes = rx_da_bytes};
    }

    void open() {
        format_ = wanted_format();
        block_time_ = baseband_block_time;
        daout.rewind();
        daout.reserve(memory_, 10, daout_bytes_needed());
        daout_set_roles();
        if (!memory_.memalloc()) {
            mode_result = RESULT_OUT_OF_MEMORY;
            return;
        }
        sys_command_wait(SYS_COMMAND_OPEN_RX_OUTPUT);
        snd[RXDA].open_flag = SND_OPEN_RUN;
    }

    void close() {
        if (rxda_open_state != OUTPUT_CLOSED) {
            reset_rxda();
            sys_command_wait(SYS_COMMAND_CLOSE_RX_OUTPUT);
        }
        memory_.chk_free();
    }

    MemoryBlock memory_{"daout"};
    AudioFormat format_;
    float block_time_ = 0;
    bool refused_ = false;
};

/// Answers the commands that keep the output still. False when it is to end rather than play.
bool stay_parked() {
    while (!stop_requested(THREAD_RXDA)) {
        const int order = command;
        if (order == THREAD_CMD_RUN)
            return true;
        status = order == THREAD_CMD_PAUSE ? THREAD_STATUS_PAUSED : THREAD_STATUS_OUTPUT_RESYNC;
        nvr_await_event(EV_RXDA_RESYNC);
    }
    return false;
}

/// Gives a command and waits for the answer, unless the thread is gone or on its way out.
void order_output(int from, int to, int answer) {
    if (!command.replace(from, to))
        return;
    while (status != answer && !thread_returned(THREAD_RXDA) && !stop_requested(THREAD_RXDA)) {
        // Parked, the thread waits on its event; playing, it sleeps on the baseband or on daout's room.
        nvr_set_event(EV_RXDA_RESYNC);
        baseband_output().nudge();
        daout.wake_all();
        nvr_sleep(HANDSHAKE_POLL_US);
    }
}

} // namespace

void rx_da_thread() {
    command.replace(THREAD_CMD_RUN, THREAD_CMD_OUTPUT_RESYNC);
    status = THREAD_STATUS_WAITING;
    measured_da_speed = 0;

    Device device;
    DelayRegulator regulator(nvr_current_time()); // kept from one restart of the chain to the next
    while (stay_parked()) {
        if (device.follow_settings())
            regulator.start_over(nvr_current_time());
        if (!device.usable())
            break;
        if (rxda_open_fault != 0)
            wg_message("Output soundcard disabled", 0);
        status = THREAD_STATUS_RUNNING;
        play_baseband(device.format(), regulator);
        status = THREAD_STATUS_WAITING;
        device.discard_audio();
    }
}

void pause_rx_output() {
    if (!rx_threads_started)
        return;
    order_output(THREAD_CMD_RUN, THREAD_CMD_PAUSE, THREAD_STATUS_PAUSED);
    order_output(THREAD_CMD_PAUSE, THREAD_CMD_OUTPUT_RESYNC, THREAD_STATUS_OUTPUT_RESYNC);
    // A thread that has only just started may still be opening the device.
    order_output(THREAD_CMD_OUTPUT_RESYNC, THREAD_CMD_OUTPUT_RESYNC, THREAD_STATUS_OUTPUT_RESYNC);
    if (baseband_state != BASEBAND_IDLE)
        ++listen_change_counter;
}

void start_rx_output() {
    command.replace(THREAD_CMD_OUTPUT_RESYNC, THREAD_CMD_RUN);
    nvr_set_event(EV_RXDA_RESYNC);
}

} // namespace nivora
