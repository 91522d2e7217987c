/*
 * Opens and closes the transmitter and runs the loops of its two threads. The input thread lets
 * the chain analyse each microphone block and then wakes the output thread by an event. Both use
 * `tx_chain` without a lock, so it must be installed before they start and freed after they have
 * stopped.
 */
#include "transmitter/transmitter.h"

#include "core/platform/clock.h"
#include "core/threads/events.h"
#include "core/threads/slots.h"
#include "streams/sound/tx_streams.h"
#include "transmitter/cw/cw_chain.h"
#include "transmitter/microphone.h"
#include "transmitter/ssb/ssb_chain.h"
#include "transmitter/txproc_file.h"

namespace nivora {
namespace {

/// Many sound cards begin with a thump.
constexpr double MICROPHONE_WARM_UP_SECONDS = 0.3;

} // namespace

bool mode_has_transmitter(RxMode mode) {
    return txproc_kind(mode) != TXPROC_NONE;
}

void init_cwproc() {
    open_cw_chain();
}

void init_ssbproc() {
    if (!open_ssb_chain())
        nvrerr(ERR_SPEECH_BAND_TOO_WIDE); // counts only if no other error has been reported
}

void tx_input_thread() {
    const double warm_time = nvr_current_time() + MICROPHONE_WARM_UP_SECONDS;
    while (tx_chain && keep_running(THREAD_TXAD)) {
        if (!take_mic_block())
            continue;
        if (nvr_current_time() < warm_time) {
            // No event is set during the warm-up, so the chain does not start on these frames.
            skip_mic_frames(mic_waiting_frames());
        } else {
            tx_chain->analyse();
            tx_chain->memcheck(3);
            nvr_set_event(EV_TXDA_TICK);
        }
    }
}

void tx_output_thread() {
    while (tx_chain && keep_running(THREAD_TXDA))
        tx_chain->serve();
    unkey_transmitter();
}

void close_transmitter() {
    unkey_transmitter();
    close_txad();
    close_txda();
    // Comes last, as the microphone ring is reserved in the chain's memory.
    tx_chain.reset();
}

} // namespace nivora
