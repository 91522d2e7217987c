#include "hardware/sdr14/sdr14.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/device_codes.h"
#include "core/params/fg.h"
#include "core/screen/notices.h"
#include "hardware/dispatch.h"
#include "hardware/receivers/input_loop.h"
#include "hardware/sdr14/sdr14_link.h"
#include "hardware/sdr14/sdr14_parms.h"
#include "streams/sound/snd.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_SDR14_PARAMETERS = 1163;
constexpr int ERR_SDR14_RATE_TOO_HIGH = 1165;
constexpr int ERR_SDR14_READ = 1343;
constexpr int ERR_SDR14_RATE = 1345;

constexpr int BLOCK_FRAMES = SDR14_BLOCK_BYTES / 4;

/// The AD6620's registers above its coefficient memory.
enum Ad6620Register {
    SOFT_RESET = 0x300,
    NCO_CONTROL = 0x301,
    CIC2_SCALE = 0x305,
    CIC2_DECIMATION = 0x306,
    CIC5_SCALE = 0x307,
    CIC5_DECIMATION = 0x308,
    RCF_SCALE = 0x309,
    RCF_DECIMATION = 0x30A,
    RCF_FIRST_TAP = 0x30B,
    RCF_TAP_COUNT = 0x30C,
    RESERVED = 0x30D,
};

/// The gain factor times 127, with bit 7 for the 10 dB attenuator.
int sdriq_gain_byte(int gain_db, int attenuator_from_db) {
    const auto factor = [](int db) {
        return saturate(127 / std::pow(10.0f, -0.05f * static_cast<float>(db)) + 0.5);
    };
    return gain_db > -attenuator_from_db ? factor(gain_db) & 0x7F : factor(gain_db + 10) | 0x80;
}

class Sdr14Driver : public ReceiverDriver {
public:
    Sdr14Driver() {
        require(rcf_half_width(parms_.decimation) >= 0, ERR_SDR14_PARAMETERS);
        require_rate_near(parms_.rate(), 0.01, ERR_SDR14_RATE);
        require(parms_.rate() <= SDR14_MAX_RATE, ERR_SDR14_RATE_TOO_HIGH);
        sdr_clock = parms_.clock_mhz();
        adopt_exact_rate(parms_.rate());
        snd[RXAD].block_bytes = SDR14_BLOCK_BYTES;
        snd[RXAD].block_frames = BLOCK_FRAMES;
        snd[RXAD].interrupt_rate = static_cast<float>(ui.rx_ad_speed) / BLOCK_FRAMES;
        open_and_program();
    }

    ~Sdr14Driver() override { link_.stop(); }

    void start() override {
        write_register(SOFT_RESET, 0);
        link_.write(sdr14_state_message(RECEIVER_RUN, is_sdr14() && parms_.input_select != 0));
        set_hardware_frequency(); // the direction depends on the clock
    }

    void send_gain() final {
        link_.write(is_sdr14() ? set_item(ITEM_RF_GAIN, 0, fg.gain.load())
                               : set_item(ITEM_RF_GAIN, 1, sdriq_gain_byte(fg.gain, parms_.input_select)));
    }

    /// The unit takes its clock to be the nominal one.
    void send_frequency() final {
        const float alias_mhz = fold_into_first_zone(fg.center_freq, sdr_clock).mhz;
        const double hz = static_cast<float>(alias_mhz * SDR14_NOMINAL_CLOCK_MHZ / sdr_clock) * 1e6;
        const auto sent_hz = saturate_round<std::uint32_t>(hz);
        hardware_freq_error = static_cast<float>(hz - sent_hz);
        link_.write(frequency_item(0, sent_hz, 1));
    }

    void await_samples() override {
        constexpr int LONGEST_ANSWER = 10;
        const std::optional<std::uint16_t> header = link_.read_header();
        require(header.has_value(), ERR_SDR14_READ);
        const int length = *header & MESSAGE_LENGTH_MASK;
        if (header == SDR14_BLOCK_HEADER)
            read_block();
        else if (length >= 2 && length <= LONGEST_ANSWER)
            require(link_.read(std::span(block_).first(length - 2)), ERR_SDR14_READ);
        else
            restart_after_overrun();
    }

private:
    static bool is_sdr14() { return ui.rx_ad_device_no == DEV_SDR14; }

    void open_and_program() {
        search_for_device({.draw = draw_on_last_row, .pause_s = 0.03}, [&] { return link_.open(); });
        require(link_.request_text(ITEM_TARGET_NAME) == (is_sdr14() ? "SDR-14" : "SDR-IQ"),
                ERR_SDR14_PARAMETERS);
        link_.write(sdr14_state_message(RECEIVER_IDLE));
        await_answer(ITEM_RECEIVER_STATE);
        send_gain();
        await_answer(ITEM_RF_GAIN);
        send_frequency();
        await_answer(ITEM_FREQUENCY);
        program_down_converter();
    }

    void await_answer(ControlItem item) const {
        for (;;) {
            const std::optional<Sdr14Link::Reply> reply = link_.get_reply();
            require(reply.has_value(), ERR_SDR14_READ);
            if (reply->item == item)
                return;
        }
    }

    void write_register(int address, std::uint32_t value) const {
        abandon_if_stopping();
        link_.write(
            control_message(MESSAGE_AD6620_WRITE, address, {value, value >> 8, value >> 16, value >> 24, 0}));
    }

    /// Leaves the chip in reset.
    void program_down_converter() const {
        const Ad6620Decimation decimation = parms_.decimation;
        write_register(SOFT_RESET, 1);
        write_register(RESERVED, 0);
        int address = 0;
        for (const std::int32_t coefficient : sdr14_rcf_design(decimation))
            write_register(address++, coefficient);
        const int taps = rcf_tap_count(decimation);
        write_register(RCF_TAP_COUNT, taps - 1);
        write_register(RCF_FIRST_TAP, RCF_SIZE / 2 - taps / 2);
        write_register(NCO_CONTROL, 0);
        write_register(CIC2_SCALE, cic_scale(decimation.cic2, 2, 6));
        write_register(CIC2_DECIMATION, decimation.cic2 - 1);
        write_register(CIC5_SCALE, cic_scale(decimation.cic5, 5, 20));
        write_register(CIC5_DECIMATION, decimation.cic5 - 1);
        write_register(RCF_DECIMATION, decimation.rcf - 1);
        write_register(RCF_SCALE, parms_.output_scale);
    }

    void read_block() {
        // The unit stops by itself unless it hears from us, so it does five times a second.
        if (--blocks_to_acknowledgement_ <= 0) {
            blocks_to_acknowledgement_ = saturate(snd[RXAD].interrupt_rate * 0.2);
            Bytes acknowledgement(3);
            put_le<std::uint16_t>(acknowledgement, 0, message_header(MESSAGE_ACKNOWLEDGE, 3));
            link_.write(acknowledgement);
        }
        require(link_.read(block_), ERR_SDR14_READ);
        ring_feed().copy(block_);
    }

    /// Bytes have been lost, and with them the place of the next header.
    void restart_after_overrun() {
        wg_message(format("RX%s%d", " OVERRUN_ERROR ", ++sdr14_overrun_count_), 3);
        link_.stop();
        open_and_program();
        start();
    }

    const Sdr14Parms parms_ = read_parms<Sdr14Parms>(ERR_SDR14_PARAMETERS);
    Sdr14Link link_;
    std::array<std::uint8_t, SDR14_BLOCK_BYTES> block_{};
    int blocks_to_acknowledgement_ = 0;
    int sdr14_overrun_count_ = 0;
};

} // namespace

void sdr14_input() {
    run_receiver<Sdr14Driver>(THREAD_SR14);
}

} // namespace nivora
