/*
 * Feeds samples from a bladeRF into the receive ring and passes the operator's gain and frequency
 * to the device. The driver's constructor finds the saved device by its serial number and sets
 * sampling, filter, gain and frequency in that order; start() then enables the receiver and
 * creates the stream. From then on the library's callback fills the ring until the stream is
 * cancelled. DC calibration is offered through a shared errand, which bladerf_dc_calibration runs
 * while the driver waits.
 */
#include "hardware/bladerf/bladerf.h"

#include "core/params/fg.h"
#include "core/params/ui.h"
#include "core/params/wg.h"
#include "core/screen/text.h"
#include "core/threads/sys_command.h"
#include "hardware/bladerf/bladerf_device.h"
#include "hardware/dispatch.h"
#include "hardware/receivers/input_loop.h"
#include "hardware/receivers/sample_formats.h"
#include "hardware/receivers/starter.h"
#include "hardware/receivers/sys_errand.h"
#include "streams/sound/snd.h"

namespace nivora {
namespace {

constexpr int ERR_BLADERF_PARAMETERS = 1379;
constexpr int ERR_BLADERF_FPGA_QUERY = 1380;
constexpr int ERR_BLADERF_FPGA_NOT_LOADED = 1381;
constexpr int ERR_BLADERF_SET_SAMPLING = 1383;
constexpr int ERR_BLADERF_SET_RATE = 1385;
constexpr int ERR_BLADERF_OTHER_RATE = 1386;
constexpr int ERR_BLADERF_INIT_STREAM = 2376712;

struct Amplifiers {
    int lna; ///< 1 bypassed, 2 middle, 3 full
    int vga1_db;
    int vga2_db;
};

constexpr int LOWEST_GAIN_DB = -21;
constexpr int GAIN_STEP_DB = 3;

/// For linearity and for sensitivity, from the lowest gain up.
constexpr Amplifiers GAINS[][2] = {
    {{1, 7, 15}, {1, 21, 3}},   {{1, 7, 18}, {1, 25, 3}},   {{1, 7, 21}, {1, 28, 3}},
    {{1, 12, 21}, {2, 6, 3}},   {{1, 17, 21}, {2, 11, 3}},  {{1, 22, 21}, {2, 17, 3}},
    {{1, 26, 21}, {3, 8, 3}},   {{1, 28, 21}, {3, 13, 3}},  {{1, 28, 24}, {3, 19, 3}},
    {{1, 28, 27}, {3, 24, 3}},  {{1, 30, 27}, {3, 24, 6}},  {{2, 14, 27}, {3, 24, 9}},
    {{2, 19, 27}, {3, 24, 12}}, {{2, 24, 27}, {3, 24, 15}}, {{3, 16, 27}, {3, 24, 18}},
};
constexpr Amplifiers FALLBACK_GAINS[2] = {{1, 24, 27}, {3, 24, 3}};

// Gains run from -21 to +21 dB in steps of 3; a value between or beyond them matches no row and
// gets the fallback. 0 dB, for example, is step 7: LNA 1 with 28 and 21 dB for linearity (mode 0),
// or LNA 3 with 13 and 3 dB for sensitivity (mode 1).
Amplifiers amplifiers_for(int gain_db, int gain_mode) {
    for (int step = 0; step < std::ssize(GAINS); ++step)
        if (gain_db == LOWEST_GAIN_DB + step * GAIN_STEP_DB)
            return GAINS[step][gain_mode];
    return FALLBACK_GAINS[gain_mode];
}

void draw_in_waterfall(const std::string& text) {
    text_at_pixel(wg.xleft + 4 * text_width, wg.yborder - 3 * text_height, text);
}

SysErrand dc_calibration;

/// The library's stream, running for as long as this lives.
class Stream {
public:
    // The library keeps `this` as its user data, so the object must stay at one address for its
    // whole life. The driver builds it in place in an optional.
    Stream(const Libbladerf& library, bladerf* device, const BladerfParms& parms)
        : library_(library), factor_(parms.resampling_factor) {
        constexpr int SAMPLES_UNIT = 1024;
        // An I/Q pair takes 4 bytes, and decimation uses up 2^factor_ pairs for each one it keeps.
        // The size is rounded down to whole units of 1024, but is at least one unit: 6000 bytes
        // with factor 1 give 1500 << 1 = 3000, hence 2048 samples.
        const int samples = SAMPLES_UNIT * std::max(1, (snd[RXAD].block_bytes / 4 << factor_) / SAMPLES_UNIT);
        const int count = library_buffer_count(parms.sampling_speed, samples);
        void** buffers = nullptr;
        // `count` is both the number of buffers and the number of transfers, so no buffer is ever
        // spare. The callback's choice of return value rests on this.
        require(library_.bladerf_init_stream(&stream_, device, bladerf_callback, &buffers, count,
                                             BLADERF_FORMAT_SC16_Q11, samples, count, this) >= 0,
                ERR_BLADERF_INIT_STREAM);
        // Comes after the stream has been initialised, because both functions work on stream_.
        starter_.emplace(
            THREAD_BL_S, [this] { library_.bladerf_stream(stream_, BLADERF_RX_X1); }, [this] { cancel(); });
    }

    // The starter has to go first, since its thread runs on the stream that is freed next.
    ~Stream() {
        starter_.reset();
        library_.bladerf_deinit_stream(stream_);
    }

private:
    /// The next callback ends the stream. A device that has fallen silent makes none, so the library is told
    /// too.
    void cancel() {
        constexpr unsigned TIMEOUT_MS = 100;
        // The first call merely raises the flag and leaves the end to the callback. A later call
        // finds the flag already up and submits the shutdown itself, if the loaded library has
        // that function.
        if (stopping_.exchange(true) && library_.bladerf_submit_stream_buffer)
            library_.bladerf_submit_stream_buffer(stream_, BLADERF_STREAM_SHUTDOWN, TIMEOUT_MS);
    }

    static void* bladerf_callback(bladerf*, struct bladerf_stream*, bladerf_metadata*, void* samples,
                                  std::size_t count, void* user_data) {
        auto& self = *static_cast<Stream*>(user_data);
        // `count` is in I/Q pairs, so the span holds twice as many 16-bit values.
        store_decimated_iq12(ring_feed(), {static_cast<const std::int16_t*>(samples), 2 * count},
                             self.factor_);
        announce_samples();
        // Every buffer is under way from the start, so the one just emptied is the only one that is free.
        return self.stopping_ ? BLADERF_STREAM_SHUTDOWN : samples;
    }

    const Libbladerf& library_;
    const int factor_;
    struct bladerf_stream* stream_ = nullptr;
    Shared<bool> stopping_;
    std::optional<Starter> starter_;
};

class BladerfDriver : public ReceiverDriver {
public:
    BladerfDriver() {
        // The saved parameters must still fit the rate that the rest of the program was set up
        // for; otherwise the ring would be read at the wrong speed.
        require(parms_.ring_rate() == ui.rx_ad_speed, ERR_BLADERF_PARAMETERS);
        search_for_device({.draw = draw_in_waterfall}, [&] { return open(); });
        set_sampling();
        set_filter();
        if (parms_.use_expansion && library_.knows_xb200()) {
            library_.bladerf_expansion_attach(device(), BLADERF_XB_200);
            library_.bladerf_xb200_set_filterbank(device(), BLADERF_RECEIVER, BLADERF_XB200_AUTO_3DB);
        }
        if (parms_.uses_tuner())
            settle_gain();
        send_gain();
        send_frequency();
    }

    void start() override {
        if (library_.bladerf_set_loopback)
            library_.bladerf_set_loopback(device(), BLADERF_LB_NONE);
        // The receiver is switched on before the stream asks it for samples.
        library_.bladerf_enable_module(device(), BLADERF_RECEIVER, true);
        stream_.emplace(library_, device(), parms_);
    }

    // With input via J61 the tuner and its amplifiers are not in use, so there is nothing to send.
    void send_gain() final {
        if (!parms_.uses_tuner())
            return;
        const Amplifiers amplifiers = amplifiers_for(fg.gain, parms_.gain_mode);
        library_.bladerf_set_lna_gain(device(), static_cast<bladerf_lna_gain>(amplifiers.lna));
        library_.bladerf_set_rxvga1(device(), amplifiers.vga1_db);
        library_.bladerf_set_rxvga2(device(), amplifiers.vga2_db);
    }

    void send_frequency() final {
        if (!parms_.uses_tuner())
            return;
        const double exact_hz = corrected_frequency(fg.center_freq, parms_.freq_adjust);
        // The device takes whole Hz only, and the remainder is published as the error:
        // 100,000,000.25 Hz is sent as 100,000,000 and leaves -0.25.
        const auto hz = saturate<bladerf_frequency>(whole_hz(exact_hz));
        hardware_freq_error = static_cast<float>(static_cast<double>(hz) - exact_hz);
        library_.bladerf_set_frequency(device(), BLADERF_RECEIVER, hz);
        library_.bladerf_select_band(device(), BLADERF_RECEIVER, hz);

        // The offer is made before the command is issued, so that the errand has something to run,
        // and it stays in scope until the wait returns. Its function uses this driver, which is
        // why it must not be left behind.
        const SysErrand::Offer offer(dc_calibration, [this] { calibrate_dc(); });
        sys_command_wait(SYS_COMMAND_BLADERF_DC_CAL);
    }

private:
    bladerf* device() const { return device_.get(); }

    bool open() {
        std::vector<bladerf_devinfo> devices;
        library_.list_devices(devices);
        // The device is opened only if its serial number matches. If opening fails, the search
        // goes on to the next entry, and false is returned when none is left.
        return std::ranges::any_of(devices, [&](const bladerf_devinfo& info) {
            return pack_serial<8>(serial_of(info)) == parms_.serial && (device_ = library_.open(info));
        });
    }

    void set_sampling() const {
        // Negative is a failed query, 0 an FPGA without its image, and positive one that is ready.
        const int configured = library_.bladerf_is_fpga_configured(device());
        require(configured >= 0, ERR_BLADERF_FPGA_QUERY);
        require(configured > 0, ERR_BLADERF_FPGA_NOT_LOADED);
        require(library_.bladerf_set_sampling(device(), static_cast<bladerf_sampling>(parms_.sampling)) >= 0,
                ERR_BLADERF_SET_SAMPLING);
        bladerf_sample_rate actual = 0;
        require(
            library_.bladerf_set_sample_rate(device(), BLADERF_RECEIVER, parms_.sampling_speed, &actual) >= 0,
            ERR_BLADERF_SET_RATE);
        // Setup saved the rate that the device really gave, so the same request must give the same
        // rate again. Any other would put all frequencies derived from it out of scale.
        require(std::cmp_equal(actual, parms_.sampling_speed), ERR_BLADERF_OTHER_RATE);
    }

    void set_filter() const {
        // A saved bandwidth of 0 stands for a bypassed filter. Only the normal mode has a
        // bandwidth to set.
        const bladerf_lpf_mode mode = !parms_.uses_tuner()    ? BLADERF_LPF_DISABLED
                                      : parms_.bandwidth == 0 ? BLADERF_LPF_BYPASSED
                                                              : BLADERF_LPF_NORMAL;
        library_.bladerf_set_lpf_mode(device(), BLADERF_RECEIVER, mode);
        bladerf_bandwidth actual = 0;
        if (mode == BLADERF_LPF_NORMAL)
            library_.bladerf_set_bandwidth(device(), BLADERF_RECEIVER, parms_.bandwidth, &actual);
    }

    // Both calibrations concern the low pass filter, so they are left out when it is bypassed.
    void calibrate_dc() const {
        if (parms_.bandwidth == 0)
            return;
        library_.bladerf_calibrate_dc(device(), BLADERF_DC_CAL_RX_LPF);
        library_.bladerf_calibrate_dc(device(), BLADERF_DC_CAL_LPF_TUNING);
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // stream ends before the device is closed, and the library outlives both.
    const Loaded<Libbladerf> library_;
    const BladerfParms parms_ = read_parms<BladerfParms>(ERR_BLADERF_PARAMETERS);
    Libbladerf::Handle device_ = library_.no_device();
    std::optional<Stream> stream_;
};

} // namespace

void bladerf_dc_calibration() {
    dc_calibration.run();
}

void bladerf_input() {
    run_receiver<BladerfDriver>(THREAD_BLAD);
}

} // namespace nivora
