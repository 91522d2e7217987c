// Feeds a wave device from daout, and with silence when that runs dry. A device that PortAudio drives
// takes its blocks by itself.

#include "core/params/genparm.h"
#include "core/threads/slots.h"
#include "narrowband/output/output.h"
#include "streams/sound/notices.h"
#include "streams/sound/rx_output.h"

#include <algorithm>
#include <chrono>

namespace nivora {
namespace {

constexpr double LEAD_IN_TIME = 0.02; // s of silence before the first audio
/// With more blocks than this in the device, there is no hurry.
constexpr int WELL_FILLED_BLOCKS = 8;
constexpr double LONGEST_WAIT = 0.1; // s

void write_lead_in() {
    const double blocks = LEAD_IN_TIME * genparm[GP_OUTPUT_SAMPLING_SPEED] / snd[RXDA].block_frames;
    for (int n = 0; n < std::max(static_cast<int>(blocks + 0.5), 1); ++n)
        write_rxda_silence();
}

bool device_well_filled() {
    return snd[RXDA].used_frames > WELL_FILLED_BLOCKS * snd[RXDA].block_frames;
}

/// Keeps the device from running dry, and returns the seconds until it needs another look. Audio that the
/// output thread publishes wakes the writer, so a look of our own is only needed before what the device
/// holds could run low: a well-filled device is left alone until it has played down to that mark.
double tend_waiting_device() {
    const SoundStream& device = snd[RXDA];
    const double short_wait = std::clamp(0.2 / device.interrupt_rate, 0.001, 0.01);
    const int low_mark = WELL_FILLED_BLOCKS * device.block_frames;
    if (device_well_filled()) {
        const double until_low =
            static_cast<double>(device.used_frames - low_mark) / genparm[GP_OUTPUT_SAMPLING_SPEED];
        return std::clamp(until_low, short_wait, LONGEST_WAIT);
    }
    if (device.used_bytes < device.block_bytes / 4) {
        // A parked output, whose fill reads as empty, has lost nothing: the chain is about to start again.
        if (underrun_report && rxda_told_to_play())
            report_lost_samples(RXDA);
        write_rxda_silence();
    }
    return short_wait;
}

bool writer_stops() {
    return stop_requested(THREAD_RXDB);
}

} // namespace

void rx_da_blocking_thread() {
    write_lead_in();
    update_snd_fill(RXDA);
    while (keep_running(THREAD_RXDB)) {
        if (daout_fill() >= snd[RXDA].block_bytes) {
            write_rxda();
            update_snd_fill(RXDA);
            continue;
        }
        update_snd_fill(RXDA);
        // The device plays down by the clock whether audio comes or not, so both waits have a deadline. A
        // well-filled device needs no audio yet and is left alone until then; the event wakes it to stop.
        const double wait = tend_waiting_device();
        if (device_well_filled())
            nvr_await_event(EV_RXDB_WAKE, wait);
        else
            daout_device().await_data(snd[RXDA].block_bytes - daout_fill(), writer_stops,
                                      RingClock::now() + std::chrono::duration_cast<RingClock::duration>(
                                                             std::chrono::duration<double>(wait)));
        // The wait may have lasted long enough for the device to play dry (a busy machine, a stopped
        // process): the next write must see the device as it is now.
        update_snd_fill(RXDA);
    }
}

} // namespace nivora
