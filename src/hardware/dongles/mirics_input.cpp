/*
 * Feeds the receiver from a Mirics dongle. The MiricsDriver constructor reads the parameter file,
 * finds the dongle by its serial number and sets it up; start() then hands the library's blocking
 * read to a Starter, and mirics_callback puts each delivery into the ring feed. Gain and frequency
 * reach the tuner only from start() onwards, not from the constructor. The callback goes by
 * ui.rx_input_mode and not by the parameter file, so the two must agree on whether samples are
 * bytes.
 */
#include "hardware/dongles/mirics.h"

#include "core/params/fg.h"
#include "core/params/ui.h"
#include "hardware/dongles/mirics_device.h"
#include "hardware/receivers/crystal.h"
#include "hardware/receivers/input_loop.h"
#include "hardware/receivers/sample_formats.h"
#include "hardware/receivers/starter.h"

namespace nivora {
namespace {

constexpr int ERR_MIRICS_SET_RATE = 1368;
constexpr int ERR_MIRICS_PARAMETERS = 1377;
constexpr int ERR_MIRICS_RESET_BUFFER = 1378;
constexpr int ERR_MIRICS_GAIN_LIST = 1413;

void mirics_callback(unsigned char* bytes, std::uint32_t length, void*) {
    constexpr std::uint32_t FRAME_BYTES = 4;
    if (ui.rx_input_mode & BYTE_INPUT)
        store_signed_bytes(ring_feed(), {bytes, length});
    else
        ring_feed().copy({bytes, length - length % FRAME_BYTES});
    announce_samples();
}

class MiricsDriver : public ReceiverDriver {
public:
    MiricsDriver() {
        // The set-up gives select_input this same corrected rate, so a difference means that the
        // parameter file and the selected input do not belong together.
        require(corrected_rate(parms_.sampling_speed, parms_.freq_adjust) == ui.rx_ad_speed,
                ERR_MIRICS_PARAMETERS);
        search_for_device({.text = "Mirics USB not found", .quiet_tries = 4}, [&] {
            return library_.directory.open_by_serial(parms_.serial, [&](std::uint32_t index) {
                // A failed open leaves dongle_ null and answers false, so the next dongle with
                // that serial number gets its turn.
                return (dongle_ = library_.open(index, parms_.hw_flavour)) != nullptr;
            });
        });
        require(library_.mirisdr_set_sample_rate(dongle(), parms_.sampling_speed) >= 0, ERR_MIRICS_SET_RATE);
        gains_.emplace(
            mirics_gains, [&](int* list) { return library_.mirisdr_get_tuner_gains(dongle(), list); },
            ERR_MIRICS_GAIN_LIST, true);
        settle_gain();
        library_.mirisdr_set_if_freq(dongle(), parms_.if_freq);
        library_.mirisdr_set_bandwidth(dongle(), parms_.if_bandwidth);
        library_.mirisdr_set_sample_format(dongle(), parms_.mirics_format_name());
    }

    void start() override {
        library_.mirisdr_set_transfer(dongle(), parms_.bulk_transfer ? "BULK" : "ISOC");
        require(library_.mirisdr_reset_buffer(dongle()) >= 0, ERR_MIRICS_RESET_BUFFER);
        starter_.emplace(
            THREAD_MIRS, [this] { read_until_cancelled(); },
            [this] { library_.mirisdr_cancel_async(dongle()); });
        // Sent once the starter is in place. Between them the two calls send gain, frequency,
        // frequency, gain, frequency, so the frequency has the last word.
        send_gain();
        send_frequency();
    }

    // The tuner's gain and frequency settings disturb each other, so each is followed by the other.

    void send_gain() override {
        library_.mirisdr_set_tuner_gain(dongle(), mirics_gains.current());
        tune();
    }

    void send_frequency() override {
        tune();
        send_gain();
    }

private:
    mirisdr_dev_t* dongle() const { return dongle_.get(); }

    void tune() const { library_.mirisdr_set_center_freq(dongle(), tuner_hz(fg.center_freq)); }

    void read_until_cancelled() const {
        const int length = dongle_buffer_length();
        // Blocks until mirisdr_cancel_async is called. The read after it takes one more buffer's
        // worth and throws it away, so those bytes do not reach the ring.
        library_.mirisdr_read_async(dongle(), mirics_callback, nullptr,
                                    library_buffer_count(parms_.sampling_speed, length), length);
        Bytes leftovers(length);
        int count = 0;
        library_.mirisdr_read_sync(dongle(), leftovers.data(), length, &count);
    }

    // The order of these members matters: they are built downwards and destroyed upwards. The
    // starter goes first, then the gain list, then the dongle, whose deleter is a function of
    // library_ and so needs it to be there still.
    const MiricsParms parms_ = read_parms<MiricsParms>(ERR_MIRICS_PARAMETERS);
    const Loaded<Libmirisdr> library_;
    Libmirisdr::Handle dongle_ = library_.no_dongle();
    std::optional<OpenGainList> gains_;
    std::optional<Starter> starter_;
};

} // namespace

void mirics_input() {
    run_receiver<MiricsDriver>(THREAD_MIRI);
}

} // namespace nivora
