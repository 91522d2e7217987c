/*
 * Passes transmitter tuning, hand key reading and TX/RX switching to either the QMK or the Si570
 * routines. The choice is made afresh on each call from the parameters, and other hardware is left
 * alone. For the Si570, tuning also settles the carrier's place in the audio band before the phase
 * step is derived from it. A separate thread body clocks the QMK units while they have work.
 */
#include "hardware/tx_control.h"

#include "core/params/device_codes.h"
#include "core/params/fg.h"
#include "core/params/tg.h"
#include "core/params/ui.h"
#include "core/platform/clock.h"
#include "core/threads/slots.h"
#include "hardware/parport/parport.h"
#include "hardware/qmk/qmk.h"
#include "hardware/si570/si570.h"
#include "hardware/tx_carrier.h"
#include "streams/sound/snd.h"

#include <cmath>

namespace nivora {
namespace {

// Values of ui.transceiver_mode.
constexpr int OSCILLATOR_FIXED = 1;
constexpr int CARRIER_FIXED = 2;

// Device numbers from SOUNDCARD_NUMBER_LIMIT upwards give RADIO_UNDEF, which matches no branch in
// the callers.
int tx_hardware() {
    return ui.tx_da_device_no < SOUNDCARD_NUMBER_LIMIT ? ui.tx_soundcard_radio : RADIO_UNDEF;
}

bool pilot_tone_works_ptt() {
    return ui.ptt_control == 1;
}

/// The receiver's oscillator serves both. A carrier that would come too near the edge of the TX audio band
/// is set back inside it, and takes the TX frequency along.
void place_carrier_beside_rx_centre() {
    double carrier_hz = (fg.center_freq - tg.freq) * 1e6;
    // At 96000 samples/s the limit is 38400 Hz. A carrier of -40000 becomes -33600, which puts the
    // TX frequency 0.0336 MHz above the centre. Landing at 0.35 rather than 0.4 leaves room to
    // tune on before it is moved again.
    if (std::abs(carrier_hz) > 0.4 * ui.tx_da_speed) {
        carrier_hz = std::copysign(0.35 * ui.tx_da_speed, carrier_hz);
        tg.freq = fg.center_freq - carrier_hz * 1e-6;
    }
    tx_carrier_freq = carrier_hz;
}

void set_si570_tx_frequency() {
    tg.direction = si570_tx_direction();
    tg.fq_inc = 10e-6;
    if (ui.transceiver_mode == OSCILLATOR_FIXED)
        place_carrier_beside_rx_centre();
    else if (ui.transceiver_mode == CARRIER_FIXED)
        si570_tx_freq = tg.freq + tx_carrier_freq * 1e-6;
    // Comes last because the step depends on both the direction and the carrier set above.
    make_tx_carrier_nco();
}

} // namespace

void set_tx_frequency() {
    if (tx_hardware() == RADIO_QMK)
        set_qmk_tx_frequency();
    else if (tx_hardware() == RADIO_SI570)
        set_si570_tx_frequency();
}

void read_hand_key() {
    if (tx_hardware() == RADIO_QMK) {
        hand_key_state = parport_hand_key_down();
    } else if (tx_hardware() == RADIO_SI570) {
        if (pilot_tone_works_ptt())
            si570_tx_state = 0;
        si570_read_key();
    }
}

void switch_tx_rx(int tx) {
    if (tx_hardware() == RADIO_QMK) {
        parport_switch_tx_rx(tx != 0);
    } else if (tx_hardware() == RADIO_SI570) {
        if (pilot_tone_works_ptt())
            si570_tx_state = 0;
        else if (si570_tx_state.exchange(tx) != tx || tx == 0)
            si570_switch_frequency(); // a release that has not been confirmed is sent again
    }
}

void hware_poll() {
    while (keep_running(THREAD_HWAR)) {
        nvr_sleep(30'000);
        // Steps follow every 3 ms while `qmk_state` is nonzero; otherwise it is looked at every 30
        // ms. A stop request also ends the inner loop, so pending work cannot hold up the thread's
        // end.
        while (qmk_state != 0 && !stop_requested(THREAD_HWAR)) {
            qmk_clock();
            nvr_sleep(3'000);
        }
    }
}

} // namespace nivora
