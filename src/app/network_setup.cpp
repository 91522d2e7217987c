#include "app/network_setup.h"

#include "core/base/format.h"
#include "core/params/device_codes.h"
#include "core/params/par_file.h"
#include "core/platform/files.h"
#include "core/platform/socket.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/help.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/notices.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "network/datagram.h"
#include "network/settings.h"

#include <filesystem>

namespace nivora {
namespace {

constexpr int HELP_NETWORK_SETUP = 315;

enum Line {
    LEAVE,
    BASE_PORT,
    SEND_ADDRESS,
    RECEIVE_ADDRESS,
    FIRST_STREAM,
    RX_INPUT = FIRST_STREAM + int{STREAM_COUNT}
};

// Indexed like net_streams, so both must keep the same order. A stream added without a label here
// would get a null pointer, which draw_line cannot turn into a string.
constexpr std::array<const char*, STREAM_COUNT> STREAM_LINES{
    "Send raw data in 16 bit format ",   "Send raw data in 18 bit format ",
    "Send raw data in 24 bit format ",   "Send FFT1 transforms ",
    "Send timf2 (blanker output) ",      "Send FFT2 transforms ",
    "Send baseband (resampled,16 bit) ", "Send baseband raw (24 bit)",
};

// One choice of what to receive. The excluded sends are switched off when it is chosen, so that
// raw data, for instance, is not received and sent raw at the same time.
struct ReceiveFormat {
    const char* choice; ///< begins with its key
    const char* state;
    int flag;
    int excluded_sends = 0;
};

constexpr std::array<ReceiveFormat, 8> RECEIVE_FORMATS{{
    {"A=Raw 16 bit", "(Raw data, 16 bit)", NET_RECEIVE_RAW16, NET_SEND_RAW},
    {"B=Raw 18 bit", "(Raw data, 18 bit)", NET_RECEIVE_RAW18, NET_SEND_RAW},
    {"C=Raw 24 bit", "(Raw data, 24 bit)", NET_RECEIVE_RAW24, NET_SEND_RAW},
    {"D=FFT1 transforms", "(FFT1 transforms)", NET_RECEIVE_FFT1, NET_SEND_RAW | NET_SEND_FFT1},
    {"E=Baseband, resampled,16 bit", "(Baseband, resampled 16 bit)", NET_RECEIVE_BASEB16},
    {"F=Baseband, raw,24 bit", "(Baseband, raw, 24 bit)", NET_RECEIVE_BASEB24},
    {"G=timf2 (int16 or float32)", "(timf2)", NET_RECEIVE_TIMF2},
    {"Z=None", "", 0},
}};

// Gives the address for the group or, when there is none, explains the missing file, waits for a
// key and gives the default. draw_screen calls it at each redraw, so the explanation returns until
// the file can be read.
std::string get_net_address(int group, const char* file) {
    if (const std::optional<std::string> address = net_address(group, file))
        return *address;
    // With an error code passed in, current_path does not throw when the folder cannot be found
    // out; the path shown is then empty.
    std::error_code unknown;
    nvr_clear_screen();
    text_at_cell(
        10, 10,
        format("Could not read file %s%c%s", std::filesystem::current_path(unknown).c_str(), '/', file));
    text_at_cell(10, 11, format("Create %s with a text editor.", file));
    text_at_cell(10, 12, "One line only. Format:  10.0.0.35");
    // Only the send address can be refused. For the receive address the screen names the default
    // that will be used.
    const bool sending_refused =
        std::string_view(file) == SEND_ADDRESS_FILE && send_address_fault({.send_group = group});
    text_at_cell(10, 14,
                 sending_refused ? std::string("Until it holds an address, nothing is sent.")
                                 : format("Without the file Nivora will use %s", DEFAULT_NET_ADDRESS));
    text_at_cell(20, 16, PRESS_ANY_KEY);
    await_key();
    return DEFAULT_NET_ADDRESS;
}

void draw_line(int line, const std::string& label, const std::string& state = {}) {
    const int row = 4 + line;
    const std::string text = format("%2d: %s", line, label.c_str());
    text_at_cell(1, row, text);
    // The state stands one blank cell after the label. Only a state that begins with ON is yellow;
    // OFF and the dashes stay grey.
    text_at_cell(2 + static_cast<int>(text.size()), row, state, state.starts_with("ON") ? YELLOW : GREY);
}

std::string receive_state(int flag) {
    // ON means that the format is chosen and the input really comes from the network; dashes mean
    // that it is chosen but not in use. The entry for None has no bit, so it never matches and OFF
    // is the result.
    for (const ReceiveFormat& choice : RECEIVE_FORMATS)
        if ((flag & choice.flag) != 0)
            return (ui.rx_ad_device_no == DEV_NETWORK && net_receives() ? "ON " : "-- ") +
                   std::string(choice.state);
    return "OFF";
}

void draw_screen(const NetworkSettings& netpar, const char* message) {
    // Both addresses are fetched before the screen is cleared, because a missing file puts up a
    // screen of its own.
    const std::string send_address = get_net_address(netpar.send_group, SEND_ADDRESS_FILE);
    const std::string receive_address = get_net_address(netpar.receive_group, RECEIVE_ADDRESS_FILE);
    nvr_clear_screen();
    text_at_cell(0, 1, message, WHITE);
    text_at_cell(3, 3, "CURRENT NETWORK SETTINGS ARE:");
    draw_line(BASE_PORT, format("    Base port = %d  ", netpar.port));
    draw_line(SEND_ADDRESS, "   SEND address = " + send_address);
    draw_line(RECEIVE_ADDRESS, "RECEIVE address = " + receive_address);
    // Each stream has its own port, counted up from the base: with base 50000, stream 3 uses
    // 50003.
    for (int stream = 0; stream < STREAM_COUNT; ++stream)
        draw_line(FIRST_STREAM + stream, STREAM_LINES[stream],
                  (netpar.send & net_streams[stream].send_flag) != 0
                      ? format("ON  (port=%d)", netpar.port + stream)
                      : "OFF");
    draw_line(RX_INPUT, "RX input from network ", receive_state(netpar.receive));
    text_at_cell(1, 17, "F1: Help");
    int row = 19;
    for (const char* line :
         {"On exit from this routine network transmit will be OFF.",
          "The screen shows what will become enabled when send", "is enabled (with T on the main menu)",
          "(Do not forget to save with W on the main menu)"})
        text_at_cell(1, row++, line);
    text_at_cell(0, 24, "Enter a line number to change, 0 to exit =>");
    text_at_cell(48, 24, "(or X)", GREY);
}

/// F1, X, or Enter alone leave the value as it is.
int ask_number(int column, int row, int width, int min, int max, int present) {
    const std::optional<int> value = enter_int_or_keep(column, row, width, min, max);
    // F1 shows in nvr_inkey and not in the value, so it is tested even when a number came back.
    return !value || is_help_key(nvr_inkey) ? present : *value;
}

/// False when the operator leaves with X, or Enter alone, and the file stays as it was.
bool ask_address_for_file(int row, const char* file) {
    text_at_cell(10, row, "Specify different IP address:");
    text_at_cell(10, row + 2, "X, or Enter alone, keeps the old address", GREY);
    while (!kill_all_flag) {
        const std::optional<std::string> address = enter_ip_address(40, row);
        if (!address)
            return false;
        // The text is checked before the file is touched, so a mistyped address cannot replace a
        // good one.
        if (parse_ip_address(*address)) {
            int error = 0;
            if (replace_file(file, *address + "\n", &error))
                return true;
            show_refusal_screen(write_refusal(file, error, "the address"));
            // After a failed write the caller keeps the old group and does not switch to a file
            // that lacks the new address.
            return false;
        }
        // Blanks the rejected text and one cell more, since the next attempt is typed in the same
        // place.
        text_at_cell(40, row, std::string(address->size() + 1, ' '));
        text_at_cell(10, row + 1, "IP address format-error: Try again ");
    }
    return false;
}

void edit_net_address(int& group, bool receive) {
    int row = 3;
    text_at_cell(10, row, format("Default multicast %s address range is", receive ? "RECEIVE" : "SEND"));
    text_at_cell(53, row, format("%s to", DEFAULT_NET_ADDRESS));
    // Taken without a check, which relies on a group within the range having an address without
    // any file.
    text_at_cell(69, row, *net_address(LAST_GROUP, {}));
    if (receive)
        text_at_cell(10, row += 2, "The receive address is not used if you send to this computer (unicast)");
    text_at_cell(10, row += 2, "Enter 0 to 15 to select an IP address within the default range");
    if (receive) {
        text_at_cell(10, ++row, "Or enter -1 to specify a different multicast IP address in the");
        text_at_cell(10, ++row, "range 224.0.0.1 to 239.255.255.255:");
    } else {
        text_at_cell(10, ++row, "Or enter -1 to specify a different IP address (p.e. 127.0.0.1):");
    }
    // Columns 46 and 74 lie one blank after the prompt's last line, so rewording a prompt means
    // moving its column.
    const std::optional<int> chosen =
        enter_int_or_keep(receive ? 46 : 74, row, 2, GROUP_FROM_FILE, LAST_GROUP);
    if (!chosen || is_help_key(nvr_inkey))
        return; // X, Enter alone or F1: the address stays
    // A group from 0 to 15 is taken at once. The choice of an address from the file counts only
    // after that file has been written.
    if (*chosen != GROUP_FROM_FILE ||
        ask_address_for_file(row + 3, receive ? RECEIVE_ADDRESS_FILE : SEND_ADDRESS_FILE))
        group = *chosen;
}

void edit_base_port(int& port) {
    const std::string question = format("Base port (%d to %d) =>", LOWEST_BASE_PORT, HIGHEST_BASE_PORT);
    text_at_cell(1, 3, question);
    // The last digit is dropped, so 50017 becomes 50010. The same is done to the present port when
    // it is kept.
    port =
        ask_number(2 + static_cast<int>(question.size()), 3, 5, LOWEST_BASE_PORT, HIGHEST_BASE_PORT, port) /
        10 * 10;
}

void edit_receive_format(NetworkSettings& netpar) {
    int row = 3;
    text_at_cell(1, row++, "Set receive format.");
    for (const ReceiveFormat& choice : RECEIVE_FORMATS)
        text_at_cell(1, ++row, choice.choice);
    text_at_cell(1, row + 2, "X keeps the format as it is", GREY);
    // A key of zero ends the loop with the format unchanged, while a key that matches no choice is
    // waited past.
    while (const int key = await_upper_key()) {
        if (key == 'X')
            return;
        for (const ReceiveFormat& choice : RECEIVE_FORMATS)
            if (key == choice.choice[0]) {
                netpar.receive = choice.flag;
                // Clears the bits in the settings themselves, so the excluded streams stay off
                // even if another format is chosen later.
                netpar.send &= ~choice.excluded_sends;
                return;
            }
    }
}

void change_line(NetworkSettings& netpar, int line) {
    nvr_clear_screen();
    switch (line) {
    case LEAVE: break;
    case BASE_PORT: edit_base_port(netpar.port); break;
    case SEND_ADDRESS: edit_net_address(netpar.send_group, false); break;
    case RECEIVE_ADDRESS:
        text_at_cell(1, 1, "New RECEIVE address (0 to 15) =>");
        edit_net_address(netpar.receive_group, true);
        break;
    case RX_INPUT: edit_receive_format(netpar); break;
    // The remaining numbers are streams, because run_screen accepts nothing above RX_INPUT.
    // Choosing a line again switches its stream back.
    default: netpar.send ^= net_streams[line - FIRST_STREAM].send_flag;
    }
    // Runs after a change to any line, since sends, receive format and addresses can each alter
    // the combination.
    netpar.forbid_loops();
}

/// Why the screen cannot be left yet; empty when it can.
const char* missing_choice(bool sending) {
    if (sending && !net_sends())
        return "You have to enable at least one mode to start network transmit.";
    return ui.rx_ad_device_no == DEV_NETWORK && !net_receives() ? "Select what format to use for input" : "";
}

/// False when the settings could not be saved; the screen has said why.
bool run_screen(NetworkSettings netpar, bool sending) {
    for (const char* message = ""; !kill_all_flag;) {
        draw_screen(netpar, message);
        // X, or Enter alone, leaves as 0 does.
        const int line = enter_int_or_keep(44, 24, 2, LEAVE, RX_INPUT).value_or(LEAVE);
        // Tested before the line is used: F1 may come back without a number, which would otherwise
        // count as leaving.
        if (is_help_key(nvr_inkey)) {
            help_message(HELP_NETWORK_SETUP);
            continue;
        }
        change_line(netpar, line);
        // Must come before missing_choice, which asks the live flags and not the edited copy.
        set_network_flag(netpar, sending);
        message = missing_choice(sending);
        if (line == LEAVE && *message == '\0' && !kill_all_flag) {
            int error = 0;
            if (write_par_network(netpar, &error))
                return true;
            show_refusal_screen(write_refusal(NETWORK_FILE, error, "the network setup"));
            return false;
        }
    }
    // Reached when the program is ending: nothing is written, and the edited settings stay in the
    // flags.
    return true;
}

} // namespace

void network_setup(bool show_screen) {
    if (ui.network_flag == 0)
        return;
    // Both are noted before the flags are rewritten below, because the screen and the fallback
    // need to know what was on at entry.
    const bool sending = net_sends();
    const bool network_input = ui.rx_ad_device_no == DEV_NETWORK;
    const std::optional<NetworkSettings> netpar = read_par_network();
    // The screen also comes up unasked when sending is on with local input and no settings could
    // be read. It then starts from the defaults, whereas without the screen the receive format is
    // set to none.
    const bool shown = show_screen || (!netpar && !network_input && sending);
    // Settings that could not be saved are not used: a run takes its ports and addresses from the file.
    if (!shown || !run_screen(netpar.value_or(NetworkSettings{}), sending))
        set_network_flag(netpar.value_or(NetworkSettings{.receive = 0}), sending);

    // With this input in use the receive bits are dropped and only the sending ones are kept.
    if (ui.use_extio != 0)
        ui.network_flag &= NET_SEND_BITS;
    // Network input without a format has nothing to read, so the input is disabled, and the main
    // menu then offers no modes until one is set up.
    if (network_input && !net_receives())
        ui.rx_ad_device_no = DEV_DISABLED;
}

} // namespace nivora
