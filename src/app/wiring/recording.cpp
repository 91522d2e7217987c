#include "app/wiring/wiring.h"
#include "core/params/genparm.h"
#include "core/platform/clock.h"
#include "core/threads/slots.h"
#include "narrowband/delay_times.h"
#include "narrowband/narrowband_thread.h"
#include "streams/recording/playback.h"
#include "streams/recording/raw_recorder.h"

namespace nivora {
namespace {

constexpr int ERR_WIDEBAND_NEVER_IDLE = 88777;
constexpr int ERR_SECOND_FFT_NEVER_IDLE = 88778;
constexpr int ERR_NARROWBAND_NEVER_IDLE = 88779;

void await_idle_processing() {
    constexpr int POLL_US = 5000;
    int polls_left = 800;
    const auto await_idle = [&](ThreadSlot slot, int error) {
        while (thread_status_flag[slot] == THREAD_STATUS_RUNNING && !stop_requested(THREAD_RXFI)) {
            nvr_sleep(POLL_US);
            if (--polls_left < 0)
                nvrerr(error);
        }
    };
    await_idle(THREAD_WDSP, ERR_WIDEBAND_NEVER_IDLE);
    await_idle(THREAD_SCRE, ERR_WIDEBAND_NEVER_IDLE);
    await_idle(THREAD_FFT2, ERR_SECOND_FFT_NEVER_IDLE);
    if (baseband_state <= BASEBAND_RUNNING)
        await_idle(THREAD_NDSP, ERR_NARROWBAND_NEVER_IDLE);
}

} // namespace

void wire_recording() {
    thread_entry[THREAD_RXFI].connect(file_input_thread);
    thread_entry[THREAD_WRAW].connect(raw_record_thread);
    playback_hooks.await_idle_processing.connect(await_idle_processing);
    playback_hooks.processing_delay.connect([] { return double{buffer_delay_times().total()}; });
    playback_hooks.least_processing_delay.connect(
        [] { return baseband_state == BASEBAND_IDLE ? 0.0 : double{chain_min_delay}; });
}

} // namespace nivora
