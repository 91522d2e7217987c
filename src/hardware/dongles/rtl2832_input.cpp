/*
 * Feeds the receiver from an RTL2832 dongle. The constructor finds the dongle by its serial number
 * and makes all its settings, and start() then runs the library's blocking read through a Starter,
 * with rtl2832_callback passing each delivery to the ring feed. The gain list exists only when the
 * gain is set by hand; without it send_gain() does nothing.
 */
#include "hardware/dongles/rtl2832.h"

#include "core/params/fg.h"
#include "core/params/ui.h"
#include "hardware/dongles/rtl2832_device.h"
#include "hardware/receivers/crystal.h"
#include "hardware/receivers/input_loop.h"
#include "hardware/receivers/sample_formats.h"
#include "hardware/receivers/starter.h"

namespace nivora {
namespace {

constexpr int ERR_RTL2832_SET_RATE = 1339;
constexpr int ERR_RTL2832_RESET_BUFFER = 1340;
constexpr int ERR_RTL2832_PARAMETERS = 1356;
constexpr int ERR_RTL2832_DIRECT_SAMPLING = 1358;
constexpr int ERR_RTL2832_NO_LIBRARY = 1414;
constexpr int ERR_RTL2832_GAIN_MODE = 1465;
constexpr int ERR_RTL2832_GAIN_LIST = 1466;

// The chip delivers unsigned bytes with their zero in the middle of the range, so they cannot be
// copied as they are.
void rtl2832_callback(unsigned char* bytes, std::uint32_t length, void*) {
    store_offset_bytes(ring_feed(), {bytes, length});
    announce_samples();
}

class Rtl2832Driver : public ReceiverDriver {
public:
    Rtl2832Driver() {
        // The same corrected rate went to select_input in the set-up. If it differs now, file and
        // selected input do not belong together.
        require(corrected_rate(parms_.sampling_speed, parms_.freq_adjust) == ui.rx_ad_speed,
                ERR_RTL2832_PARAMETERS);
        search_for_device({.text = "rtlsdr not found"}, [&] {
            return library_.directory.open_by_serial(parms_.serial, [&](std::uint32_t index) {
                return (dongle_ = library_.open(index)) != nullptr;
            });
        });
        set_sampling();
        // Has to come before send_gain(), because it is what fills gains_.
        set_gain_mode();
        send_gain();
        if (library_.rtlsdr_set_tuner_bandwidth)
            library_.rtlsdr_set_tuner_bandwidth(dongle(), parms_.bandwidth);
        send_frequency();
    }

    void start() override {
        const int length = dongle_buffer_length();
        const int count = library_buffer_count(parms_.sampling_speed, length);
        // `count` and `length` are captured by value, as they are gone when start() returns. The
        // read blocks until the second function cancels it.
        starter_.emplace(
            THREAD_RTLS,
            [=, this] { library_.rtlsdr_read_async(dongle(), rtl2832_callback, nullptr, count, length); },
            [this] { library_.rtlsdr_cancel_async(dongle()); });
    }

    // This and send_frequency() are called from the constructor, where a virtual call goes no
    // further than this class. Being final, they cannot be overridden in vain.
    void send_gain() final {
        if (gains_)
            library_.rtlsdr_set_tuner_gain(dongle(), rtl2832_gains.current());
    }

    void send_frequency() final {
        library_.rtlsdr_set_center_freq(dongle(), tuner_hz(fg.center_freq, parms_.freq_adjust));
    }

private:
    rtlsdr_dev_t* dongle() const { return dongle_.get(); }

    void set_sampling() const {
        require(library_.rtlsdr_set_sample_rate(dongle(), parms_.sampling_speed) >= 0, ERR_RTL2832_SET_RATE);
        if (parms_.direct_sampling > 0) {
            require(library_.rtlsdr_set_direct_sampling(dongle(), parms_.direct_sampling) == 0,
                    ERR_RTL2832_DIRECT_SAMPLING);
            // Direct sampling goes round the tuner and its gain control, so for automatic gain the
            // RTL2832's own AGC is switched on.
            if (parms_.gain_mode == 0)
                library_.rtlsdr_set_agc_mode(dongle(), 1);
        }
        // librtlsdr wants its buffer reset before reading starts.
        require(library_.rtlsdr_reset_buffer(dongle()) >= 0, ERR_RTL2832_RESET_BUFFER);
    }

    void set_gain_mode() {
        // Success is 0 or, from a library with further modes, the mode itself. If mode 5 is asked
        // for and the answer is 4, the library has no mode 5.
        const int answer = library_.rtlsdr_set_tuner_gain_mode(dongle(), parms_.gain_mode);
        // The operator chose the mode in the set-up, and can choose another there.
        if (answer != 0 && answer != parms_.gain_mode)
            throw_error_text(ERR_RTL2832_GAIN_MODE);
        rtl2832_auto_gain = parms_.gain_mode == 0;
        if (!rtl2832_auto_gain)
            gains_.emplace(
                rtl2832_gains, [&](int* list) { return library_.rtlsdr_get_tuner_gains(dongle(), list); },
                ERR_RTL2832_GAIN_LIST, true);
        settle_gain();
    }

    // Destroyed from the bottom up: the starter, the gain list, the dongle, and last the library
    // that holds the function closing the dongle.
    const Rtl2832Parms parms_ = read_parms<Rtl2832Parms>(ERR_RTL2832_PARAMETERS);
    const Loaded<Librtlsdr> library_{ERR_RTL2832_NO_LIBRARY};
    Librtlsdr::Handle dongle_ = library_.no_dongle();
    std::optional<OpenGainList> gains_;
    std::optional<Starter> starter_;
};

} // namespace

void rtl2832_input() {
    run_receiver<Rtl2832Driver>(THREAD_RTL);
}

} // namespace nivora
