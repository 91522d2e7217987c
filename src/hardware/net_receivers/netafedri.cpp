/*
 * Sets up, shows and runs an Afedri network receiver from one struct of parameters. The dialogue
 * reads the saved settings, keeps a control link open while they are edited, then writes them and
 * selects the input. Its order matters: read_info must fill in the unit's maximum rate and clock
 * before the editing steps use them. For the input thread, make_plan reads the settings again and
 * turns them into control items and a datagram format for run_net_receiver.
 */
#include "hardware/net_receivers/netafedri.h"

#include "core/base/saturate.h"
#include "hardware/net_receivers/net_dialogue.h"
#include "hardware/net_receivers/net_receiver.h"
#include "hardware/receivers/device_text.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_NETAFEDRI_SOCKET_OPTION = 1391;
constexpr int ERR_NETAFEDRI_FORMAT = 1452;

// The file allows less than the 48000 Hz that can be typed, because rounding to a clock divisor
// may land below the entry: 48000 Hz from an 80 MHz clock gives divisor 1667 and so 47990 Hz.
constexpr int LOWEST_RATE = 32'000;
constexpr int HIGHEST_RATE = 200'000'000;
constexpr std::array VGA_NAMES{"AD8330", "AD8369"};

struct NetafedriParms {
    static constexpr const char* file = "par_netafedri";

    UnitAddress address{{10, 0, 0, 92}, 50005};
    int rate = 250'000; ///< Hz
    int bits = 16;
    int small_datagrams = 0;
    int clock_adjust = 0; ///< ppb
    int channels = 2;
    int vga_type = 1; ///< only shown
    int multistream = 0;
    int check = 0;

    // The limits of Format let 17 to 23 through, and nothing here ties Multistream to Channels, so
    // whoever reads a file must also ask is_consistent.
    Lines lines() {
        return {
            {"IP1", &address.octets[0], OCTET_LIMITS},
            {"IP2", &address.octets[1], OCTET_LIMITS},
            {"IP3", &address.octets[2], OCTET_LIMITS},
            {"IP4", &address.octets[3], OCTET_LIMITS},
            {"Port", &address.port, PORT_LIMITS},
            {"Sampling rate", &rate, {.min = LOWEST_RATE, .max = HIGHEST_RATE}},
            {"Format", &bits, {.min = 16, .max = 24}},
            {"UDP size", &small_datagrams, ZERO_OR_ONE},
            {"Clock adjust", &clock_adjust, CLOCK_ADJUST_LIMITS},
            {"Channels", &channels, {.min = 1, .max = 2}},
            {"VGA type", &vga_type, ZERO_OR_ONE},
            {"Multistream", &multistream, ZERO_OR_ONE},
            {"Check", &check, {.exactly = 409352}},
        };
    }

    /// What the limits of single lines cannot say.
    bool is_consistent() const { return (bits == 16 || bits == 24) && !(multistream && channels == 2); }
};

enum AfedriCommand { SET_CHANNEL_MODE = 0x3002, GET_MAX_RATE = 0x3F02, GET_CLOCK_WORD = 0x5502 };

Bytes afedri_command(AfedriCommand command, int argument = 0) {
    return control_message(MESSAGE_AFEDRI, command, {static_cast<std::uint32_t>(argument), 0, 0, 0, 0});
}

// The integer division makes steps of 3 dB. A gain of 0 gives 10 / 3 = 3, then 3 * 8 + 4 = 28; the
// clamp keeps the result between 4 and 124.
int netafedri_gain_byte(int gain_db) {
    return (std::clamp(gain_db, -10, 35) + 10) / 3 * 8 + 4;
}

NetReceiverPlan make_plan() {
    constexpr int MULTISTREAM_MODE = 2;
    const NetafedriParms parms = read_parms<NetafedriParms>(ERR_NET_RECEIVER_PARAMETERS);
    require(parms.is_consistent(), ERR_NET_RECEIVER_PARAMETERS);

    // The mode is 0 for one channel, 1 for two and 2 for multistream, which is_consistent has
    // already limited to one channel.
    std::vector items{
        afedri_command(SET_CHANNEL_MODE, parms.multistream ? MULTISTREAM_MODE : parms.channels - 1),
        sample_rate_item(parms.rate)};
    if (!parms.multistream)
        items.push_back(set_item(ITEM_UDP_PACKET_SIZE, parms.small_datagrams));
    return {
        .units = {parms.address.endpoint()},
        .format = {.bits24 = parms.bits == 24, .small = parms.small_datagrams != 0},
        .nominal_rate = static_cast<double>(parms.rate),
        .clock_adjust = parms.clock_adjust,
        .setup_items = items,
        .gain_byte = netafedri_gain_byte,
        .gain_command = SYS_COMMAND_AFEDRI_NET_GAIN,
        .frequency_command = SYS_COMMAND_AFEDRI_NET_FREQUENCY,
        .format_error = ERR_NETAFEDRI_FORMAT,
        .option_error = ERR_NETAFEDRI_SOCKET_OPTION,
    };
}

class NetafedriDialogue {
public:
    void run() {
        // Settings that contradict each other give way to the defaults, but the address of the
        // unit is kept.
        if (!parms_.is_consistent())
            parms_ = {.address = parms_.address};
        if (!find_unit())
            return;
        edit_parameters();
        write_parms_or_give_up(parms_);
        // The input gets the rate corrected for the clock error: 250000 Hz at 10000 ppb is
        // 250002.5 before saturate. Samples of 24 bits count as DWORD_INPUT because SampleStream
        // widens them to 32.
        select_input({DEV_AFEDRI_NET, saturate(parms_.rate * clock_factor(parms_.clock_adjust)),
                      IQ_DATA | DIGITAL_IQ | (parms_.bits == 24 ? DWORD_INPUT : 0) |
                          (parms_.channels == 2 ? TWO_RF_CHANNELS : 0),
                      parms_.channels});
    }

private:
    int draw_head() const { return draw_install_head("NET Afedri", parms_.address); }

    bool find_unit() {
        const UnitFinder finder{
            .draw_head = [this] { return draw_head(); },
            .advice = {"Use the Afedri tool SDR_Control.exe in Windows to",
                       "set IP address and port for your hardware or change",
                       "address and port to agree with your NET Afedri"},
            .menu = unit_menu("AFEDRI-NET"),
        };
        // A refused unit has its link dropped before the finder runs again, and an empty result
        // ends the search. An accepted link stays open, as edit_parameters sends rates over it.
        for (; (link_ = finder.connect(parms_.address)); link_.reset())
            if (ask_yes_no(10, read_info(draw_head()), "Use this hardware? (Y/N)"))
                return true;
        return false;
    }

    /// Gives the row for the question that follows.
    int read_info(int row) {
        constexpr int NO_SUCH_COMMAND = 0x1C; // what older firmware answers
        show_unit_info(*link_, row);
        const Bytes id = request_item(*link_, ITEM_PRODUCT_ID);
        text_at_cell(4, row++,
                     format("Product ID       = %s (=[%d][%d][%d][%d])",
                            device_text(id.data(), id.size()).c_str(), id[0], id[1], id[2], id[3]));

        // Firmware without this command is recognised by the fourth byte of its reply, and a
        // maximum of 1333333 Hz is then assumed.
        const ControlLink::Reply reply = link_->exchange(afedri_command(GET_MAX_RATE));
        max_rate_ = reply[3] == NO_SUCH_COMMAND ? 1'333'333 : get_le<std::int64_t>(reply, MESSAGE_HEAD_BYTES);
        text_at_cell(4, row++, format("Max samp. rate   = %lld Hz", max_rate_));

        // Cleared first because the halves are ORed in, the low one first: 0xB400 and 0x04C4 make
        // 0x04C4B400, which is 80000000 Hz.
        clock_hz_ = 0;
        for (const int word : {0, 1})
            clock_hz_ |= get_le<std::uint16_t>(link_->exchange(afedri_command(GET_CLOCK_WORD, word)),
                                               MESSAGE_HEAD_BYTES)
                         << 16 * word;
        text_at_cell(4, row, format("ADC clock        = %d Hz", clock_hz_));
        return row + 2;
    }

    /// The unit's maximum holds for one channel of 16 bits.
    int highest_rate() const {
        // With 24 bits and two channels, a maximum of 1333333 Hz becomes 1333333 * 16 / 48 =
        // 444444 Hz. Clamping first keeps the result within an int whatever the unit reports.
        const long long rate =
            std::clamp<long long>(max_rate_, 0, HIGHEST_RATE) * 16 / (parms_.bits * parms_.channels);
        // Without this floor, a low maximum would leave ask_rate with an empty range.
        return std::max<int>(static_cast<int>(rate), LOWEST_ENTRY);
    }

    /// The unit divides its clock by a whole number.
    void ask_rate(int row) {
        const int wanted =
            ask_int(0, row, format("Enter new sampling rate in Hz (48000 to %d) =>", highest_rate()),
                    {AFTER_PROMPT, 7, LOWEST_ENTRY, highest_rate()});
        // The nearest whole divisor decides the rate: 300000 Hz from 80 MHz gives 266.7, so 267,
        // and 299625 Hz is kept. A clock of 0 gives divisor 0, and the old rate then stays.
        const int divisor = saturate_round(static_cast<double>(clock_hz_) / wanted);
        if (divisor > 0 && clock_hz_ / divisor >= LOWEST_RATE)
            parms_.rate = clock_hz_ / divisor;
    }

    /// Gives the row for an entry.
    int draw_menu() const {
        return 1 + say_lines(0, draw_head(),
                             {
                                 "Set global parameters for the NET-Afedri",
                                 format("A => Sampling rate        = %d Hz)", parms_.rate),
                                 format("B => Bits per sample      = %d", parms_.bits),
                                 format("C => UDP packet size      = %s",
                                        PACKET_SIZE_NAMES[parms_.small_datagrams]),
                                 format("D => VGA type             = %s", VGA_NAMES[parms_.vga_type]),
                                 format("E => No of RF channels    = %d", parms_.channels),
                                 format("F => Frequency correction = %d ppb", parms_.clock_adjust),
                                 format("H => Multistream mode     = %d", parms_.multistream),
                                 format("X => Save settings in %s and exit", parms_.file),
                             });
    }

    void toggle_bits() {
        parms_.bits = parms_.bits == 16 ? 24 : 16;
        // The highest rate falls by a third at 24 bits, while going back to 16 only raises it.
        if (parms_.bits == 24)
            parms_.rate = std::min(parms_.rate, highest_rate());
    }

    void toggle_channels() {
        parms_.channels = 3 - parms_.channels;
        // Two channels rule out multistream mode, and toggle_multistream sees to the reverse, so
        // no choice in the menu leads to a pair that is_consistent refuses.
        if (parms_.channels == 2)
            parms_.multistream = 0;
        parms_.rate = std::min(parms_.rate, highest_rate());
    }

    void toggle_multistream() {
        parms_.multistream ^= 1;
        if (parms_.multistream)
            parms_.channels = 1;
    }

    void edit_parameters() {
        for (int rate_sent = 0;;) {
            // std::exchange notes the current rate and hands back the one sent before, so the unit
            // is told only of changes. Starting from 0 makes the first pass send the saved rate.
            if (std::exchange(rate_sent, parms_.rate) != parms_.rate)
                link_->exchange(sample_rate_item(parms_.rate));
            const int row = draw_menu();
            switch (ask_key()) {
            case 'A': ask_rate(row); break;
            case 'B': toggle_bits(); break;
            case 'C': parms_.small_datagrams ^= 1; break;
            case 'D': parms_.vga_type ^= 1; break;
            case 'E': toggle_channels(); break;
            case 'F': parms_.clock_adjust = ask_clock_adjust(row); break;
            case 'H': toggle_multistream(); break;
            case 'X': return;
            default: break;
            }
        }
    }

    static constexpr int LOWEST_ENTRY = 48'000;

    NetafedriParms parms_ = read_parms_or(NetafedriParms{});
    std::optional<ControlLink> link_;
    long long max_rate_ = 0; ///< Hz
    int clock_hz_ = 0;
};

} // namespace

void netafedri_setup() {
    run_dialogue([] { NetafedriDialogue().run(); });
}

int netafedri_show_parms(int& row) {
    NetafedriParms parms;
    if (const int error = read_for_display(parms.file, parms.lines()))
        return error;
    // Each line moves the row on after it is written, so the caller gets back the row below the
    // last one.
    const auto show = [&](const std::string& text) { show_parms_line(row++, text, Logged::NO); };
    show_parms_line(row++, "IP address       = " + parms.address.text());
    show(format("Port             = %d", parms.address.port));
    show(format("Sampling speed   = %d Hz Correction = %d ppb ", parms.rate, parms.clock_adjust));
    show(format("Bits per sample  = %d  ", parms.bits) +
         (parms.multistream ? "Multistream ( 1 channel)" : format("Channels =%d", parms.channels)));
    show(format("UDP packet size  = %s", PACKET_SIZE_NAMES[parms.small_datagrams]));
    show(format("VGA type         = %s", VGA_NAMES[parms.vga_type]));
    return 0;
}

void netafedri_input() {
    // The function is passed, not a finished plan, so the file is read, and any error thrown,
    // inside run_net_receiver.
    run_net_receiver(THREAD_AFED, make_plan);
}

} // namespace nivora
