/*
 * Turns tuning and gain requests into register commands for the converter units and sends them
 * later, one small step for each call of qmk_clock. The setters move `fg` or `tg` to what the
 * units can reach and queue a command for each unit involved, which wakes the state machine from
 * IDLE. The machine then addresses the unit, makes a clock edge and waits for an acknowledge for
 * every bit, latches, finishes and takes the next command. `queue_mutex` guards the map and the
 * queue, which both sides touch.
 */
#include "hardware/qmk/qmk.h"

#include "core/base/format.h"
#include "core/params/fg.h"
#include "core/params/tg.h"
#include "core/params/ui.h"
#include "core/screen/notices.h"
#include "core/screen/redraw.h"
#include "hardware/dispatch.h"
#include "hardware/parport/parport.h"
#include "hardware/qmk/qmk_units.h"
#include "hardware/tx_carrier.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace nivora {
namespace {

// IDLE has to stay zero, because a non-zero `qmk_state` is what makes the polling thread call
// qmk_clock.
enum ClockStep { IDLE, ADDRESS_UNIT, CLOCK_EDGE, AWAIT_ACKNOWLEDGE, LATCH, FINISH };

constexpr int ACKNOWLEDGE_POLLS = 4;

// Filled by the threads that tune, emptied by the polling thread.
std::mutex queue_mutex;
std::map<QmkUnit, QmkCommand> qmk_unit_value; ///< the last command queued for each unit
std::vector<QmkUnit> qmk_queue;               ///< the newest goes first

Shared<int> qmk_segment = -1;

/// The command on its way out. It belongs to the polling thread.
struct {
    QmkCommand rest; ///< the bits that are still to go, the next one lowest
    int polls;
    bool unanswered;
} sending;

void qmk_queue_unit(const QmkCommand& command) {
    const std::scoped_lock lock(queue_mutex);
    const auto [entry, first_time] = qmk_unit_value.try_emplace(command.unit, command);
    // The first command for a unit was just inserted by try_emplace and so equals itself; without
    // `first_time` it would never be sent.
    if (!first_time && entry->second == command)
        return;
    entry->second = command;
    // Keeps a unit in the queue once at most, so a value still waiting is replaced instead of
    // being sent before the newer one.
    std::erase(qmk_queue, command.unit);
    qmk_queue.push_back(command.unit);
    qmk_state.replace(IDLE, ADDRESS_UNIT);
}

bool take_command() {
    const std::scoped_lock lock(queue_mutex);
    if (qmk_queue.empty())
        return false;
    sending = {.rest = qmk_unit_value[qmk_queue.back()]};
    qmk_queue.pop_back();
    return true;
}

void go_to_next_command() {
    // Test and state change share the lock. Otherwise a command queued between them would be left
    // waiting under IDLE.
    const std::scoped_lock lock(queue_mutex);
    qmk_state = qmk_queue.empty() ? IDLE : ADDRESS_UNIT;
}

int data_line() {
    return sending.rest.value & 1 ? 0 : QMK_DATA_LOW;
}

void present_bit() {
    parport_set_control(data_line() | QMK_CLOCK_LOW);
    qmk_state = CLOCK_EDGE;
}

void await_acknowledge() {
    if (!parport_acknowledges(sending.rest.value & 1)) {
        if (++sending.polls < ACKNOWLEDGE_POLLS)
            return;
        // The remaining bits still go out after a missing acknowledge; FINISH reports it once for
        // the whole command.
        sending.unanswered = true;
    }
    // Shifted only now, since the acknowledge is compared with the bit just sent. The value 8 with
    // 4 bits goes out as 0, 0, 0, 1.
    sending.rest.value >>= 1;
    if (--sending.rest.bits > 0)
        return present_bit();
    parport_select_unit(0);
    qmk_state = LATCH;
}

bool units_reachable() {
    return qmk_parms.parport != 0 && parport_ready;
}

/// One channel carries plain audio, and the TX frequency is its pitch.
void set_audio_tx_frequency() {
    const double limit_mhz = 1e-6 * (ui.tx_da_speed / 8);
    tg.direction = 1;
    tg.fq_inc = 0.00001;
    tg.band_fq = 0;
    tg.freq = std::clamp<double>(tg.freq, -limit_mhz, limit_mhz);
    tx_carrier_freq = 1e6 * tg.freq;
    make_tx_carrier_nco();
}

} // namespace

void init_qmk_units() {
    const std::scoped_lock lock(queue_mutex);
    qmk_unit_value.clear();
    qmk_queue.clear();
    qmk_state = IDLE;
    qmk_segment = -1;
    qmk_freq_correction = 0;
}

void set_qmk_frequency() {
    if (!units_reachable())
        return;
    const QmkTuning tuning = qmk_rx_tuning(fg.center_freq, qmk_parms.rx);
    // The new segment is stored before the gain is set, as set_qmk_gain decides by `qmk_segment`.
    if (qmk_segment.exchange(tuning.segment) != tuning.segment)
        set_hardware_gain();
    set_center_freq(tuning.lo_mhz);
    fg.fq_inc = tuning.step_mhz;
    fg.direction = tuning.direction;
    qmk_freq_correction = tuning.correction_hz;
    request_redraw(redraw_wg_freq_scale);
    std::ranges::for_each(tuning.commands, qmk_queue_unit);
}

void set_qmk_gain() {
    if (!units_reachable() || qmk_segment < 0 || !qmk_segment_has_gain(qmk_segment))
        return;
    fg.gain_inc = QMK_GAIN_STEP_DB;
    fg.gain = qmk_nearest_gain(fg.gain);
    qmk_queue_unit(qmk_gain_command(fg.gain));
}

void set_qmk_tx_frequency() {
    if (ui.tx_da_channels == 1)
        return set_audio_tx_frequency();
    if (!units_reachable())
        return;
    const QmkTxTuning tuning = qmk_tx_tuning(tg.freq);
    // The carrier limits can move the frequency: 14.5 MHz gets the last channel, 14.45, with the
    // carrier held at 38 kHz, and becomes 14.488.
    tg.freq = tuning.freq_mhz;
    tg.band_fq = tuning.lo_mhz;
    tg.fq_inc = tuning.step_mhz;
    tg.direction = tuning.direction;
    tx_carrier_freq = tuning.carrier_hz;
    tx_fq_offset = tuning.correction_hz;
    make_tx_carrier_nco();
    std::ranges::for_each(tuning.commands, qmk_queue_unit);
}

void qmk_clock() {
    switch (qmk_state) {
    case ADDRESS_UNIT:
        if (!take_command())
            return go_to_next_command();
        parport_select_unit(sending.rest.unit);
        return present_bit();
    case CLOCK_EDGE:
        parport_set_control(data_line());
        sending.polls = 0;
        qmk_state = AWAIT_ACKNOWLEDGE;
        return;
    case AWAIT_ACKNOWLEDGE: return await_acknowledge();
    case LATCH:
        parport_select_unit(sending.rest.unit);
        qmk_state = FINISH;
        return;
    case FINISH:
        parport_select_unit(0);
        parport_set_control(QMK_CLOCK_LOW);
        if (sending.unanswered)
            wg_message(format("  ERROR: %s", qmk_unit_name(sending.rest.unit)), 2);
        return go_to_next_command();
    }
}

} // namespace nivora
