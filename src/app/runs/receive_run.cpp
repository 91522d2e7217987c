#include "app/runs/input_session.h"
#include "app/runs/mode_runs.h"
#include "app/runs/receive_chain.h"
#include "app/runs/run_windows.h"
#include "app/runs/supervisor.h"
#include "core/base/scope_exit.h"
#include "core/params/cpu_load.h"
#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "core/params/readout_flags.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/notices.h"
#include "core/threads/sys_command.h"
#include "displays/baseband/baseband_window.h"
#include "displays/coherent/coherent_window.h"
#include "displays/eme/eme_setup.h"
#include "displays/eme/eme_window.h"
#include "displays/tx/radar_window.h"
#include "hardware/extio/extio.h"
#include "streams/recording/audio_recorder.h"
#include "streams/recording/playback_state.h"
#include "streams/recording/raw_recorder.h"
#include "transmitter/transmitter.h"

// The runs that have the whole receive screen: the ordinary modes and RADAR.
namespace nivora {
namespace {

constexpr int ERR_STREAM_NEEDS_SECOND_FFT = 1281;
constexpr int ERR_RX_OUTPUT_DID_NOT_START = 116711;

/// False when the thread is still setting itself up after `seconds`.
bool await_start(ThreadSlot slot, double seconds = 1e9) {
    const double deadline = nvr_current_time() + seconds;
    while (thread_status_flag[slot] == THREAD_STATUS_STARTING && !kill_all_flag) {
        if (nvr_current_time() > deadline)
            return false;
        nvr_sleep(3000);
    }
    return true;
}

void begin_run() {
    run_kind = RUN_RECEIVE;
    supervisor_ticks = 0;
    cpu_load_percent = -1;
    create_receive_events();
    request_extio_start();
}

void check_send_streams() {
    if (net_sends(NET_SEND_TIMF2 | NET_SEND_FFT2) && !second_fft_enabled())
        nvrerr(ERR_STREAM_NEEDS_SECOND_FFT);
}

void show_windows() {
    nvr_refresh_screen();
    run_start_time = nvr_current_time();
}

void start_portaudio() {
    sys_command_wait(SYS_COMMAND_PORTAUDIO_START);
}

/// Everything that takes the input runs before there is any. The keyboard comes after it, since an input
/// that cannot open asks for a key itself.
void start_receiver() {
    constexpr double OUTPUT_START_LIMIT = 3; // s
    start_threads({THREAD_NDSP, THREAD_WDSP, THREAD_SCRE, THREAD_SERV});
    await_start(THREAD_WDSP);
    if (!start_input())
        return;
    start_threads({THREAD_SEND, THREAD_RXDA});
    if (!await_start(THREAD_RXDA, OUTPUT_START_LIMIT))
        nvrerr(ERR_RX_OUTPUT_DID_NOT_START);
}

void start_radar() {
    if (start_input())
        start_threads({THREAD_SEND, THREAD_RADR, THREAD_WDSP, THREAD_SCRE, THREAD_SERV});
}

void start_transmitter() {
    if (rx_mode == RX_MODE_SSB)
        init_ssbproc();
    else
        init_cwproc();
    if (!run_can_go_on())
        return;
    for (const ThreadSlot slot : {THREAD_TXDA, THREAD_TXAD}) {
        start_threads({slot});
        await_start(slot);
    }
}

void go_live() {
    start_threads({THREAD_CMDS});
    waterfall_lines_on = true;
    rx_threads_started = true;
    nvr_refresh_screen();
}

/// A recording that is not repeated has ended once its thread has returned; the screen stays as the end left
/// it until the operator leaves.
void say_that_the_playback_ended() {
    constexpr int ROW = 3; // that of input overruns, which cannot come now
    if (file_input_state == FILE_INPUT_FINISHED)
        wg_message("PLAYBACK ENDED: X leaves the run", ROW);
}

void await_operator() {
    await_end_of_commands(say_that_the_playback_ended);
}

void end_run(SlotList stop_order) {
    stop_threads({THREAD_CMDS});
    raw_record_stop();
    if (tx_active) {
        stop_threads({THREAD_TXAD, THREAD_TXDA});
        close_transmitter();
    }
    stop_threads(stop_order);
    stop_wav_recording();
    close_control_hardware();
    if (!kill_all_flag)
        request_extio_stop();
}

} // namespace

void run_rx_mode() {
    begin_run();
    if (run_can_go_on() && build_receive_chain(check_send_streams))
        set_up({
            {open_wideband_windows},
            {init_bg},
            {init_cg},
            {init_eg, !is_newcomer() && eme_state == EME_READY},
            {open_station_controls},
            {show_windows},
            {start_portaudio},
            {start_receiver},
            {start_transmitter, tx_active},
            {go_live},
            {supervise_receiver},
            {await_operator},
        });
    end_run({THREAD_RXDA, THREAD_SEND, INPUT_SLOT, THREAD_SCRE, THREAD_NDSP, THREAD_SERV, THREAD_WDSP});
}

void run_radar_mode() {
    // The screen shows the A/D margin all the time, so the input must measure its peaks; the receive modes
    // then find their margin box as the operator left it.
    const ScopeExit restore(
        [margins = amplitude_margin_display.exchange(true)] { amplitude_margin_display = margins; });
    begin_run();
    if (run_can_go_on() && build_receive_chain())
        set_up({
            {open_wideband_windows},
            {init_rg},
            {open_station_controls},
            {show_windows},
            {start_radar},
            {start_transmitter, tx_active},
            {go_live},
            {supervise_radar, !input_is_file()},
            {await_operator},
        });
    end_run({THREAD_SEND, INPUT_SLOT, THREAD_SCRE, THREAD_RADR, THREAD_SERV, THREAD_WDSP});
}

} // namespace nivora
