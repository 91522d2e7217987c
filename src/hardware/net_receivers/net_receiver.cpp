#include "hardware/net_receivers/net_receiver.h"

#include "core/base/saturate.h"
#include "core/params/fg.h"
#include "core/platform/clock.h"
#include "hardware/dispatch.h"
#include "hardware/net_receivers/control_link.h"
#include "hardware/receivers/failure.h"
#include "hardware/receivers/input_loop.h"
#include "hardware/receivers/sys_errand.h"
#include "streams/sound/snd.h"
#include "streams/timf1.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_NET_RECEIVER_UDP_SOCKET = 1284;
constexpr int ERR_NET_RECEIVER_BIND = 1302;
constexpr int ERR_NET_RECEIVER_RATE = 1330;

SysErrand gain_errand;
SysErrand frequency_errand;

/// A setting that the Sys command thread sends while the input thread goes on reading samples.
/// A change that comes during an exchange is sent after it.
class SysRequest {
public:
    SysRequest(SysCommand code, SysErrand& errand, std::function<void()> send)
        : code_(code), offer_(errand, [send] { std::ignore = attempt(send); }) {}

    ~SysRequest() {
        while (outstanding_ && !sys_command_done(code_) && !kill_all_flag)
            nvr_sleep(3'000);
    }

    void want() { wanted_ = true; }

    /// Never waits. Collecting and posting are separate so that two requests take turns.
    void collect() { outstanding_ = outstanding_ && !sys_command_done(code_); }
    void post() {
        if (wanted_ && !outstanding_ && sys_command_post(code_)) {
            wanted_ = false;
            outstanding_ = true;
        }
    }

private:
    SysCommand code_;
    SysErrand::Offer offer_;
    bool wanted_ = false;
    bool outstanding_ = false;
};

/// Where one unit's datagrams arrive.
class DataPort {
public:
    DataPort(Endpoint unit, const NetReceiverPlan& plan, InputArrivals& arrivals, Lane lane)
        : address_(unit.address), arrivals_(&arrivals),
          stream_(plan.format, {timf1.storage(), arrivals, lane}) {
        // Without its socket or port the run cannot go on, but the operator can close whatever holds them.
        if (!socket_.is_open())
            throw_error_text(ERR_NET_RECEIVER_UDP_SOCKET);
        require(socket_.reuse_address() && socket_.set_buffer_sizes(131072, 8192), plan.option_error);
        if (!socket_.bind({.port = unit.port}))
            throw_error_text(ERR_NET_RECEIVER_BIND);
    }

    int waiting() const { return bytes_waiting(*arrivals_); }

    void read_datagram() {
        std::array<std::uint8_t, MAX_DATAGRAM_BYTES + 1>
            datagram; // one more, or a longer one would seem to fit
        Endpoint sender;
        const IoResult result = socket_.receive_from(datagram, sender, WAIT_SLICE_S);
        if (result.done() && sender.address == address_)
            stream_.take(ByteView(datagram).first(result.bytes));
    }

private:
    Socket socket_ = Socket::udp();
    IpAddress address_;
    const InputArrivals* arrivals_;
    SampleStream stream_;
};

class NetReceiver : public ReceiverDriver {
public:
    explicit NetReceiver(NetReceiverPlan plan) : plan_(std::move(plan)) {
        for (const Endpoint& unit : plan_.units)
            search_for_device({.draw = draw_on_last_row, .pause_s = 0.03},
                              [&] { return link_.try_to_connect(unit); });
        require_rate_near(plan_.nominal_rate * clock_factor(plan_.clock_adjust), 1e-4, ERR_NET_RECEIVER_RATE);
        require(plan_.format.bits24 == ((ui.rx_input_mode & DWORD_INPUT) != 0), plan_.format_error);
        for (const Bytes& item : plan_.setup_items)
            link_.exchange(item);
        exchange_gain();
        exchange_frequency();
    }

    ~NetReceiver() override {
        gain_.reset();
        frequency_.reset();
        if (running_)
            link_.say_farewell(state_item(RECEIVER_IDLE));
    }

    void start() override {
        if (is_pair()) {
            link_.send(set_item(ITEM_SYNCHRONISATION, 0x00, 0x03, 0xE8, 0x03));
            link_.let_units_act();
        }
        // Listening from the first datagram on is what keeps the two channels of a pair in step.
        open_ports();
        running_ = true;
        link_.send(state_item(RECEIVER_RUN));
        link_.read_replies();
        gain_.emplace(plan_.gain_command, gain_errand, [this] { exchange_gain(); });
        frequency_.emplace(plan_.frequency_command, frequency_errand, [this] { exchange_frequency(); });
    }

    void send_gain() override { gain_->want(); }
    void send_frequency() override { frequency_->want(); }

    void await_samples() override {
        gain_->collect();
        frequency_->post();
        frequency_->collect();
        gain_->post();
        std::ranges::min_element(ports_, {}, &DataPort::waiting)->read_datagram();
    }

    bool block_ready() const override {
        return std::ranges::all_of(
            ports_, [](const DataPort& port) { return port.waiting() > 2 * snd[RXAD].block_bytes; });
    }

private:
    bool is_pair() const { return plan_.units.size() == 2; }

    void open_ports() {
        const int lane_bytes = is_pair() ? plan_.format.ring_bytes_per_pair() : 0;
        ports_.emplace_back(plan_.units[0], plan_, timf1_arrivals, Lane{0, lane_bytes});
        if (is_pair()) {
            timf1_start_arrivals(second_arrivals_);
            ports_.emplace_back(plan_.units[1], plan_, second_arrivals_, Lane{1, lane_bytes});
        }
    }

    Bytes state_item(ReceiverState state) const {
        constexpr int COMPLEX_SAMPLES = 0x80, CAPTURE_24_BITS = 0x80, CAPTURE_SYNCHRONISED = 0x03;
        const int capture = (plan_.format.bits24 ? CAPTURE_24_BITS : 0) |
                            (is_pair() && state == RECEIVER_RUN ? CAPTURE_SYNCHRONISED : 0);
        return set_item(ITEM_RECEIVER_STATE, COMPLEX_SAMPLES, state, capture, 1);
    }

    void exchange_gain() { link_.exchange(set_item(ITEM_RF_GAIN, 0, plan_.gain_byte(fg.gain))); }

    void exchange_frequency() {
        const double factor = clock_factor(plan_.clock_adjust);
        const double hz = factor * (plan_.highest_hz ? reachable_frequency_hz(*plan_.highest_hz * factor)
                                                     : fg.center_freq * 1e6);
        const auto sent_hz = saturate_round<std::uint32_t>(hz);
        hardware_freq_error = static_cast<float>(sent_hz - hz);
        for (const int channel : {0, 1})
            link_.exchange(frequency_item(channel, sent_hz));
    }

    const NetReceiverPlan plan_;
    ControlLink link_;
    InputArrivals second_arrivals_{"second unit's arrivals", {"input thread"}};
    std::vector<DataPort> ports_;
    std::optional<SysRequest> gain_;
    std::optional<SysRequest> frequency_;
    bool running_ = false;
};

} // namespace

void run_net_receiver(ThreadSlot slot, const std::function<NetReceiverPlan()>& make_plan) {
    run_receiver(slot, [&] { return std::make_unique<NetReceiver>(make_plan()); });
}

void set_net_receiver_gain() {
    gain_errand.run();
}

void set_net_receiver_frequency() {
    frequency_errand.run();
}

} // namespace nivora
