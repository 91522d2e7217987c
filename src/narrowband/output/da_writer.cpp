// Feeds a wave device from daout_buf, and with silence when that runs dry. A device that PortAudio drives
// takes its blocks by itself.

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

void write_lead_in() {
    const double blocks = LEAD_IN_TIME * genparm[GP_OUTPUT_SAMPLING_SPEED] / snd[RXDA].block_frames;
    for (int n = 0; n < std::max(static_cast<int>(blocks + 0.5), 1); ++n)
        write_rxda_silence();
}

/// Keeps the device from running dry, and returns the seconds until it needs another look.
double tend_waiting_device() {
    const SoundStream& device = snd[RXDA];
    const double long_wait = std::clamp(2.0 / device.interrupt_rate, 0.001, 0.1);
    if (device.used_bytes > WELL_FILLED_BLOCKS * device.block_bytes)
        return long_wait;
    if (device.used_bytes < device.block_bytes / 4) {
        if (underrun_report)
            report_lost_samples(RXDA);
        write_rxda_silence();
    }
    return std::clamp(0.1 * long_wait, 0.001, 0.01);
}

} // namespace

void rx_da_blocking_thread() {
    write_lead_in();
    update_snd_fill(RXDA);
    while (keep_running(THREAD_RXDB)) {
        if (daout_fill() >= snd[RXDA].block_bytes) {
            write_rxda();
            update_snd_fill(RXDA);
        } else {
            update_snd_fill(RXDA);
            nvr_await_event(EV_RXDB_WAKE, tend_waiting_device());
        }
    }
}

} // namespace nivora
