/*
 * Runs the Airspy HF+ as a receiver: it opens the unit named in the parameter file, sets it up and
 * passes its samples to the input ring. Samples come in through a callback from the library, which
 * a shared state tells to drop them, store them or stop. The point of best I/Q balance is kept
 * apart from the driver under a lock of its own, since tuning can move it from other threads while
 * the unit opens or closes.
 */
#include "hardware/airspy/airspyhf.h"

#include "core/params/fg.h"
#include "hardware/airspy/airspyhf_device.h"
#include "hardware/dispatch.h"
#include "hardware/libraries/libusb.h"
#include "hardware/receivers/crystal.h"
#include "hardware/receivers/input_loop.h"
#include "hardware/receivers/sample_formats.h"
#include "wideband/listening.h"

#include <cmath>
#include <mutex>

namespace nivora {
namespace {

constexpr int ERR_AIRSPYHF_SET_DSP = 1463;
constexpr int ERR_AIRSPYHF_SET_AGC = 1464;

constexpr int GAIN_STEP_DB = 6;

/// A sample of 1.0 becomes this, which leaves 3.5 dB for the library's filters to overshoot.
constexpr double FULL_SCALE = 1426063360.0;

/// Where the library balances I and Q best. Whoever tunes moves it, also while the unit is being closed.
class CorrectionPoint {
public:
    void attach(decltype(Libairspyhf::airspyhf_set_optimal_iq_correction_point) set,
                airspyhf_device_t* unit) {
        // The lock covers the function and the unit together, so that aim_at cannot pair one with
        // a stale other.
        const std::lock_guard lock(mutex_);
        set_ = set;
        unit_ = unit;
    }

    // Waits for an aim_at that is under way. Once this returns, no thread reaches the unit through
    // this object.
    void detach() { attach(nullptr, nullptr); }

    void aim_at(double listening_hz) {
        constexpr double BELOW_HZ = 5000;
        const std::lock_guard lock(mutex_);
        // Null while no unit is attached, and also when the library lacks the function, since
        // attach then stores a null pointer.
        if (!set_)
            return;
        airspyhf_iq_point_freq = static_cast<float>(listening_hz);
        // The library gets the point as a fraction of the rate, with 0 at the middle of the
        // spectrum. At a rate of 768000 Hz, listening at 389000 Hz gives 384000 / 768000 - 0.5 =
        // 0.
        set_(unit_, static_cast<float>((listening_hz - BELOW_HZ) / ui.rx_ad_speed - 0.5));
    }

private:
    std::mutex mutex_;
    decltype(Libairspyhf::airspyhf_set_optimal_iq_correction_point) set_ = nullptr;
    airspyhf_device_t* unit_ = nullptr;
};

// Outlives each driver, so that tuning can call it when no receiver is open.
CorrectionPoint correction_point;

class AirspyhfDriver : public ReceiverDriver {
public:
    // If a check here throws, the destructor below does not run, but units_ is already built and
    // still closes the unit.
    AirspyhfDriver() {
        search_for_device({.text = "Selected Airspy not found", .pause_s = AIRSPY_SEARCH_PAUSE_S},
                          [&] { return units_.open_only({parms_.serial}); });
        const std::vector<std::uint32_t> rates = units_.sample_rates(unit());
        // The number is checked against the list before it is used as an index. The rate must also
        // match the one selected at set-up, corrected in the same way.
        require(parms_.rate_no < std::ssize(rates) &&
                    corrected_rate(rates[parms_.rate_no], parms_.freq_adjust) == ui.rx_ad_speed,
                ERR_AIRSPY_RATE);
        require(library_.airspyhf_set_samplerate(unit(), parms_.rate_no) == 0, ERR_AIRSPY_SET_RATE);
        set_options();
    }

    // Detaching comes first, because units_ closes the unit after this body and a tuning thread
    // could otherwise still call the library with it.
    ~AirspyhfDriver() override {
        correction_point.detach();
        library_.airspyhf_stop(unit());
        state_ = StreamState::STOPPING;
    }

    void start() override {
        require(library_.airspyhf_start(unit(), airspyhf_callback, this) == 0, ERR_AIRSPY_START);
        // Must come before send_frequency, whose aim_at would otherwise find nothing attached and
        // do nothing.
        correction_point.attach(library_.airspyhf_set_optimal_iq_correction_point, unit());
        airspyhf_agc_on = parms_.hf_agc;
        settle_gain();
        send_gain();
        send_frequency();
        // Set last: until then the callback drops the samples that arrive while gain and frequency
        // are being settled.
        state_ = StreamState::RUNNING;
    }

    void send_gain() override {
        // With the AGC on, the gain is left to the receiver. Otherwise it becomes a count of
        // attenuation steps: -12 dB gives 2.
        if (library_.airspyhf_set_hf_att && !parms_.hf_agc)
            library_.airspyhf_set_hf_att(unit(), saturate<std::uint8_t>(fg.gain / -GAIN_STEP_DB));
    }

    void send_frequency() override {
        hardware_freq_error = 0;
        library_.airspyhf_set_freq(unit(), tuner_hz(fg.center_freq, parms_.freq_adjust));
        set_passband_direction(1);
        // Aims without the tolerance of airspyhf_follow_listening_freq, because the spectrum
        // itself has just moved.
        correction_point.aim_at(mix1_freq[0]);
    }

private:
    airspyhf_device_t* unit() const { return units_.devices().front(); }

    /// An option that the library lacks counts as set.
    template <class Setter>
    bool set_option(Setter setter, int value) const {
        return !setter || setter(unit(), static_cast<std::uint8_t>(value)) == 0;
    }

    void set_options() const {
        require(set_option(library_.airspyhf_set_lib_dsp, parms_.dsp), ERR_AIRSPYHF_SET_DSP);
        require(set_option(library_.airspyhf_set_hf_agc, parms_.hf_agc), ERR_AIRSPYHF_SET_AGC);
        // The threshold only matters with the AGC on and the LNA setting only with it off, so just
        // one is sent. Unlike the two settings above, a refusal of either does not end the
        // start-up.
        if (parms_.hf_agc)
            set_option(library_.airspyhf_set_hf_agc_threshold, parms_.hf_threshold);
        else
            set_option(library_.airspyhf_set_hf_lna, parms_.hf_lna);
        if (library_.airspyhf_iq_balancer_configure && parms_.balancer_is_set())
            library_.airspyhf_iq_balancer_configure(unit(), parms_.buffers_to_skip, parms_.fft_integration,
                                                    parms_.fft_overlap, parms_.correlation_integration);
    }

    static int airspyhf_callback(airspyhf_transfer_t* transfer) {
        // The library passes back the driver in ctx. A nonzero result asks it to end the stream,
        // while 0 during start-up merely skips this block.
        if (const StreamState state = static_cast<AirspyhfDriver*>(transfer->ctx)->state_;
            state != StreamState::RUNNING)
            return state == StreamState::STOPPING ? -1 : 0;
        const auto* values = reinterpret_cast<const float*>(transfer->samples);
        store_floats(ring_feed(), {values, 2 * std::size_t(transfer->sample_count)}, FULL_SCALE);
        announce_samples();
        return 0;
    }

    const AirspyhfParms parms_ = read_parms<AirspyhfParms>(ERR_AIRSPY_PARAMETERS);
    Shared<StreamState> state_ = StreamState::STARTING;
    const Loaded<Libusb1> usb_{ERR_AIRSPY_NO_LIBUSB};
    const Loaded<Libairspyhf> library_{ERR_AIRSPY_NO_LIBRARY};
    // Declared after library_ so that it is destroyed first and can still close the unit through
    // it.
    AirspyUnits<Libairspyhf> units_{library_};
};

} // namespace

void airspyhf_follow_listening_freq(double listening_hz) {
    constexpr double TOLERANCE_HZ = 2000;
    // After an aim at 100000 Hz, 101500 Hz changes nothing and 102500 Hz aims anew. This saves a
    // library call for each small tuning step.
    if (std::abs(airspyhf_iq_point_freq - listening_hz) > TOLERANCE_HZ)
        correction_point.aim_at(listening_hz);
}

void airspyhf_input() {
    run_receiver<AirspyhfDriver>(THREAD_AIRSPYHF);
}

} // namespace nivora
