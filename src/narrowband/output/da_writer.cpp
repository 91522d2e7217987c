// Feeds a wave device from daout, and with silence when that runs dry. A device that PortAudio drives
// takes its blocks by itself.

#include "core/base/scope_exit.h"
#include "core/params/genparm.h"
#include "core/threads/slots.h"
#include "narrowband/output/output.h"
#include "streams/sound/notices.h"
#include "streams/sound/rx_output.h"

#include <algorithm>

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

/// Keeps the device from running dry, and returns the seconds until it needs another look. The output
/// thread wakes the writer whenever it has made audio, so a look of our own is only needed before what the
/// device holds could run low: a well-filled device is left alone until it has played down to that mark.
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
        if (underrun_report)
            report_lost_samples(RXDA);
        write_rxda_silence();
    }
    return short_wait;
}

} // namespace

void rx_da_blocking_thread() {
    write_lead_in();
    update_snd_fill(RXDA);
    const ScopeExit wake_for_all_audio([] { da_writer_awaits_audio = true; });
    while (keep_running(THREAD_RXDB)) {
        if (daout_fill() >= snd[RXDA].block_bytes) {
            write_rxda();
            update_snd_fill(RXDA);
        } else {
            update_snd_fill(RXDA);
            const double wait = tend_waiting_device();
            // Raised before the last look, so that audio made meanwhile is not missed.
            da_writer_awaits_audio.exchange(!device_well_filled());
            if (!da_writer_awaits_audio || daout_fill() < snd[RXDA].block_bytes)
                nvr_await_event(EV_RXDB_WAKE, wait);
        }
    }
}

} // namespace nivora
