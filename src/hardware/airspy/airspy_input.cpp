/*
 * Receives from one Airspy, or from two that share each frame. The constructor finds and
 * configures the units, and start() launches their streams and sets the tuners. From then on the
 * library's threads copy samples into the timf1 ring through airspy_callback, while block_ready()
 * holds back the reader until a pair has both delivered. state_ links the two sides: samples are
 * dropped while starting, copied while running, and the stream is told to end when stopping.
 */
#include "hardware/airspy/airspy.h"

#include "core/params/fg.h"
#include "hardware/airspy/airspy_device.h"
#include "hardware/dispatch.h"
#include "hardware/libraries/libusb.h"
#include "hardware/receivers/crystal.h"
#include "hardware/receivers/input_loop.h"
#include "streams/sound/snd.h"
#include "streams/timf1.h"
#include "wideband/setup/fft_versions.h"

namespace nivora {
namespace {

constexpr int ERR_AIRSPY_SET_BIAS = 1405;
constexpr int ERR_AIRSPY_SET_SAMPLE_TYPE = 1406;
constexpr int ERR_AIRSPY_START_SECOND = 564999;
constexpr int ERR_AIRSPY_TUNER_WRITE = 2311405;

constexpr int GAIN_STEP_DB = 4;
constexpr int GAIN_STEPS = 22;

/// The settings of the three amplifiers, from full gain down.
struct GainTable {
    // One step selects the same position in all three arrays, so they must be changed together.
    std::array<std::uint8_t, GAIN_STEPS> vga, mixer, lna;
};

// clang-format off
constexpr GainTable LINEARITY{
    .vga   = {13, 12, 11, 11, 11, 11, 11, 10, 10, 10, 10, 10, 10, 10, 10, 10, 9, 8, 7, 6, 5, 4},
    .mixer = {12, 12, 11,  9,  8,  7,  6,  6,  5,  0,  0,  1,  0,  0,  2,  2, 1, 1, 1, 1, 0, 0},
    .lna   = {14, 14, 14, 13, 12, 10,  9,  9,  8,  9,  8,  6,  5,  3,  1,  0, 0, 0, 0, 0, 0, 0},
};
// Keeps the first amplifier at 14 for nine steps and lowers the others first. At step 8 lna is 14
// and vga 5, against 8 and 10 in the linearity table.
constexpr GainTable SENSITIVITY{
    .vga   = {13, 12, 11, 10,  9,  8,  7,  6,  5,  5,  5,  5,  5,  4,  4,  4, 4, 4, 4, 4, 4, 4},
    .mixer = {12, 12, 12, 12, 11, 10, 10,  9,  9,  8,  7,  4,  4,  4,  3,  2, 2, 1, 0, 0, 0, 0},
    .lna   = {14, 14, 14, 14, 14, 14, 14, 14, 14, 13, 12, 12,  9,  9,  8,  7, 6, 5, 3, 2, 1, 0},
};
// clang-format on

class AirspyDriver : public ReceiverDriver {
public:
    AirspyDriver() {
        // Only as many serial numbers as there are channels are looked for.
        const std::vector wanted(parms_.serials.begin(), parms_.serials.begin() + parms_.channels);
        search_for_device({.text = "Airspy not found", .pause_s = AIRSPY_SEARCH_PAUSE_S},
                          [&] { return units_.open_only(wanted); });
        for (airspy_device* unit : units_.devices())
            configure(unit);
    }

    // Set before the members are destroyed, so a callback that still arrives while the units are
    // closing returns at once and does not write to the ring.
    ~AirspyDriver() override { state_ = StreamState::STOPPING; }

    void start() override {
        const auto& units = units_.devices();
        timf1_start_arrivals(second_arrivals_);
        // The driver's address comes back as transfer->ctx, so the object must stay in place for
        // as long as the stream runs.
        require(library_.airspy_start_rx(units[0], airspy_callback<0>, this) == 0, ERR_AIRSPY_START);
        if (dual())
            require(library_.airspy_start_rx(units[1], airspy_callback<1>, this) == 0,
                    ERR_AIRSPY_START_SECOND);

        // Starting the stream resets the tuner, so its settings come afterwards.
        const AirspyBandwidth& bandwidth = AIRSPY_BANDWIDTHS[parms_.bandwidth_no];
        for (airspy_device* unit : units)
            require(library_.airspy_r820t_write(unit, 10, bandwidth.register_10) == 0 &&
                        library_.airspy_r820t_write(unit, 11, bandwidth.register_11) == 0,
                    ERR_AIRSPY_TUNER_WRITE);
        settle_gain();
        send_gain();
        send_frequency();
        // Comes last, so samples that arrive before gain, bandwidth and frequency are set do not
        // reach the ring.
        state_ = StreamState::RUNNING;
    }

    void send_gain() override {
        const GainTable& table = parms_.gain_mode ? SENSITIVITY : LINEARITY;
        // Gain runs downwards from 0 in steps of 4 dB. A gain of -22 gives step 5, positive values
        // give step 0 and anything below -84 stays at step 21.
        const int step = std::clamp(fg.gain / -GAIN_STEP_DB, 0, GAIN_STEPS - 1);
        for (airspy_device* unit : units_.devices()) {
            library_.airspy_set_vga_gain(unit, table.vga[step]);
            library_.airspy_set_mixer_gain(unit, table.mixer[step]);
            library_.airspy_set_lna_gain(unit, table.lna[step]);
        }
    }

    void send_frequency() override {
        hardware_freq_error = 0;
        for (airspy_device* unit : units_.devices())
            library_.airspy_set_freq(unit, tuner_hz(fg.center_freq, parms_.freq_adjust));
        set_passband_direction(airspy_direction());
    }

    // With two units each arrival counter covers only its own half of the frames, so a block is
    // complete only when the second unit has delivered it as well.
    bool block_ready() const override {
        return ReceiverDriver::block_ready() &&
               (!dual() || bytes_waiting(second_arrivals_) >= snd[RXAD].block_bytes);
    }

private:
    bool dual() const { return parms_.channels == 2; }

    double nominal_rate(airspy_device* unit) const {
        if (!library_.airspy_get_samplerates)
            return AIRSPY_OLD_RATES[parms_.rate_no != 0];
        // An old library offers just two rates, and any nonzero rate_no means the second.
        // Otherwise the index is checked against the unit's own list.
        const std::vector<std::uint32_t> rates = units_.sample_rates(unit);
        require(parms_.rate_no < std::ssize(rates), ERR_AIRSPY_RATE);
        return rates[parms_.rate_no];
    }

    void configure(airspy_device* unit) const {
        // Real mode doubles the rate: 10 MHz of I/Q pairs becomes 20 MHz of real samples.
        const long rate = long{corrected_rate(nominal_rate(unit), parms_.freq_adjust)} << parms_.real_mode;
        // The rest of the program works from ui.rx_ad_speed, so a rate that differs from it is
        // refused before streaming starts.
        require(rate == ui.rx_ad_speed, ERR_AIRSPY_RATE);
        require(library_.airspy_set_samplerate(unit, parms_.rate_no) == 0, ERR_AIRSPY_SET_RATE);
        require(library_.airspy_set_rf_bias(unit, parms_.bias_t) == 0, ERR_AIRSPY_SET_BIAS);
        require(library_.airspy_set_sample_type(unit, parms_.sample_type()) == 0, ERR_AIRSPY_SET_SAMPLE_TYPE);
    }

    /// Each unit calls on a thread of its own, and fills its own half of every frame.
    template <int UNIT>
    static int airspy_callback(airspy_transfer* transfer) {
        auto& self = *static_cast<AirspyDriver*>(transfer->ctx);
        // A nonzero result asks the library to end the stream, and 0 lets it go on with this
        // transfer dropped.
        if (const StreamState state = self.state_; state != StreamState::RUNNING)
            return state == StreamState::STOPPING ? -1 : 0;
        // Samples have 16 bits: one real value takes 2 bytes and an I/Q pair takes 4.
        const int sample_bytes = self.parms_.real_mode ? 2 : 4;
        // Each unit advances a counter of its own, so the two threads do not share one. A single
        // unit passes 0 for the sample size, as it has no frame to divide.
        RingFeed(timf1.storage(), UNIT == 0 ? timf1_arrivals : self.second_arrivals_,
                 {UNIT, self.dual() ? sample_bytes : 0})
            .copy(bytes_at(transfer->samples, std::size_t(transfer->sample_count) * sample_bytes));
        announce_samples();
        return 0;
    }

    // The order of these members matters. The parameters and libraries must be ready before the
    // units are opened, and destruction runs backwards, so units_ closes first, while the
    // libraries and the counter its callbacks use still exist.
    const AirspyParms parms_ = read_parms<AirspyParms>(ERR_AIRSPY_PARAMETERS);
    Shared<StreamState> state_ = StreamState::STARTING;
    InputArrivals second_arrivals_{"second unit's arrivals", {"input thread"}};
    const Loaded<Libusb1> usb_{ERR_AIRSPY_NO_LIBUSB};
    const Loaded<Libairspy> library_{ERR_AIRSPY_NO_LIBRARY};
    AirspyUnits<Libairspy> units_{library_}; // closing a unit ends its stream
};

} // namespace

int airspy_direction() {
    if (ui.rx_input_mode & IQ_DATA)
        return 1;
    // Without I/Q data the direction is reversed for a single channel, or for any number of
    // channels when the first transform is of the split-radix family.
    return ui.rx_rf_channels == 1 || fft1_version().family == FftFamily::SPLIT_RADIX ? -1 : 1;
}

void airspy_input() {
    run_receiver<AirspyDriver>(THREAD_AIR);
}

} // namespace nivora
