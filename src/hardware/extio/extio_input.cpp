#include "hardware/extio/extio.h"

#include "core/params/fg.h"
#include "core/params/ui.h"
#include "core/screen/keyboard.h"
#include "hardware/dispatch.h"
#include "hardware/extio/plugin.h"
#include "hardware/receivers/crystal.h"
#include "hardware/receivers/input_loop.h"
#include "hardware/receivers/sample_formats.h"

#include <algorithm>
#include <mutex>

// A running plug-in: its samples, its reports, and the settings that go to it.
namespace nivora {
namespace {

constexpr int ERR_EXTIO_RATE_UNKNOWN = 131600;

enum ExtioStatus { RATE_CHANGED = 100, OSCILLATOR_CHANGED = 101, GAIN_CHANGED = 210 };

/// The plug-in delivers from before the ring is made until after it is freed. This is the gate between them.
std::mutex ring_mutex;
bool ring_is_open = false;

void set_ring_open(bool open) {
    const std::lock_guard lock(ring_mutex);
    ring_is_open = open;
}

int limit_gain(int gain_db) {
    return std::clamp(gain_db, -6, 44);
}

void follow_rate(const ExtioPlugin& plugin) {
    if (!plugin.GetHWSR)
        nvrerr(ERR_EXTIO_RATE_UNKNOWN);
    else if (plugin.GetHWSR() != ui.rx_ad_speed)
        extio_rate_changed = true;
}

void follow_oscillator(const ExtioPlugin& plugin) {
    // The frequency goes back to the plug-in, and some answer that with the same report.
    thread_local bool following = false;
    if (!plugin.GetHWLO || std::exchange(following, true))
        return;
    set_center_freq(static_cast<std::uint32_t>(plugin.GetHWLO()) * 1e-6, {.tune = true, .redraw = true});
    following = false;
}

void follow_gain(const ExtioPlugin& plugin) {
    if (!plugin.GetRFGain)
        return;
    fg.gain = limit_gain(plugin.GetRFGain());
    fg.gain_inc = 1;
    redraw_gain();
}

void follow_status(int status) {
    if (!extio_started || !mode_run_active)
        return;
    if (status == RATE_CHANGED && ui.extio_type != EXTIO_TYPE_SOUNDCARD)
        follow_rate(*extio_library);
    else if (status == OSCILLATOR_CHANGED)
        follow_oscillator(*extio_library);
    else if (status == GAIN_CHANGED)
        follow_gain(*extio_library);
}

void store_delivery(ExtioFormat::Samples samples, const void* data, std::size_t frames) {
    switch (samples) {
    case ExtioFormat::INT16: return ring_feed().copy(bytes_at(data, 4 * frames));
    case ExtioFormat::INT24: return store_packed24(ring_feed(), bytes_at(data, 6 * frames));
    case ExtioFormat::INT32: return ring_feed().copy(bytes_at(data, 8 * frames));
    case ExtioFormat::FLOAT32:
        return store_floats(ring_feed(), {static_cast<const float*>(data), 2 * frames}, 0x1p31);
    case ExtioFormat::SOUNDCARD: return;
    }
}

/// The plug-in is started and stopped around the run, and is tuned directly.
class ExtioDriver : public ReceiverDriver {
public:
    ~ExtioDriver() override { set_ring_open(false); }

    void start() override {
        set_ring_open(true);
        set_extio_frequency();
        set_extio_gain();
    }

    /// Every buffer depends on the rate, so a new one ends the run, as the operator's X would.
    void await_samples() override {
        if (extio_rate_changed && !std::exchange(asked_to_end_, true))
            nvr_store_key('X');
        ReceiverDriver::await_samples();
    }

private:
    bool asked_to_end_ = false;
};

} // namespace

std::optional<ExtioFormat> extio_format(int type) {
    constexpr int WIDE_IQ = DWORD_INPUT | IQ_DATA;
    switch (type) {
    case 1:
    case 3: return ExtioFormat{ExtioFormat::INT16, IQ_DATA, "int 16bit dll callback"};
    case EXTIO_TYPE_SOUNDCARD: return ExtioFormat{ExtioFormat::SOUNDCARD, 0, "Soundcard input"};
    case 5:
    case 8: return ExtioFormat{ExtioFormat::INT24, WIDE_IQ | BYTE_INPUT, "int 24bit dll callback"};
    case 6: return ExtioFormat{ExtioFormat::INT32, WIDE_IQ | QWORD_INPUT, "int 32bit dll callback"};
    case 7: return ExtioFormat{ExtioFormat::FLOAT32, WIDE_IQ | FLOAT_INPUT, "float 32bit dll callback"};
    default: return std::nullopt;
    }
}

void extio_callback(std::int32_t count, std::int32_t status, float, void* data) {
    if (kill_all_flag)
        return;
    follow_status(status);
    if (count <= 0 || !data)
        return;
    extio_last_count = count;
    const std::lock_guard lock(ring_mutex);
    if (!ring_is_open)
        return;
    store_delivery(extio_format(ui.extio_type)->samples, data, std::min<int>(count, extio_delivery_frames));
    announce_samples();
}

void limit_extio_frequency_step() {
    if (const double step_mhz = fg.fq_inc; !(step_mhz >= 0.0001 && step_mhz <= 1.5))
        fg.fq_inc = 0.01;
}

void set_extio_frequency() {
    if (extio_started)
        extio_library->SetHWLO(static_cast<std::int32_t>(tuner_hz(fg.center_freq)));
}

void set_extio_gain() {
    if (!extio_started || !extio_library->SetRFGain)
        return;
    fg.gain = limit_gain(fg.gain);
    extio_library->SetRFGain(fg.gain);
}

void extio_input() {
    run_receiver<ExtioDriver>(THREAD_EXIO);
}

} // namespace nivora
