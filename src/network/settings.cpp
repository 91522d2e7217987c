/*
 * Reads, checks and writes the network parameter file, and finds the address that a group number
 * or an address file stands for. Reading and writing share NetworkFile, whose parameter list
 * points at its own members, and FLAG_LINES, which ties each flag line to its bits. Reading joins
 * the lines into one set of flags, splits that into send and receive, and refuses the file if the
 * combination is not allowed. set_network_flag later merges the two halves again for the running
 * program.
 */
#include "network/settings.h"

#include "core/base/format.h"
#include "core/params/device_codes.h"
#include "core/params/par_file.h"
#include "core/platform/files.h"
#include "core/platform/socket.h"

#include <algorithm>
#include <bit>

namespace nivora {
namespace {

constexpr int NETWORK_CHECK_VALUE = 2231122;

/// The file spreads the flag bits over lines of their own.
struct FlagLine {
    const char* key;
    int bits;
    bool ignores_other_bits = false;
};

// NetworkFile::flags is indexed in step with this table. The rows marked true accept a value with
// foreign bits and mask them off, where the others make the file invalid.
constexpr std::array<FlagLine, 11> FLAG_LINES{{
    {"send_raw", NET_SEND_RAW},
    {"send_fft1", NET_SEND_FFT1},
    {"send_fft2", NET_SEND_FFT2},
    {"send_timf2", NET_SEND_TIMF2},
    {"send_baseb16", NET_SEND_BASEB16, true},
    {"send_baseb24", NET_SEND_BASEB24, true},
    {"receive_raw", NET_RECEIVE_RAW},
    {"receive_fft1", NET_RECEIVE_FFT1},
    {"receive_baseb16", NET_RECEIVE_BASEB16},
    {"receive_baseb24", NET_RECEIVE_BASEB24},
    {"receive_timf2", NET_RECEIVE_TIMF2},
}};

struct NetworkFile {
    NetworkSettings settings;
    std::array<int, FLAG_LINES.size()> flags{};
    int check = NETWORK_CHECK_VALUE;

    // The entries hold pointers into this object, so the list may be used only while the object
    // lives and stays in place.
    std::vector<Parameter> parameters() {
        constexpr Limits GROUPS{.min = GROUP_FROM_FILE, .max = LAST_GROUP};
        std::vector<Parameter> lines{
            {"send group", &settings.send_group, GROUPS},
            {"receive group", &settings.receive_group, GROUPS},
            {"port", &settings.port, {.min = LOWEST_BASE_PORT, .max = HIGHEST_BASE_PORT}},
        };
        // The flag lines carry no limits here, because read_par_network tests their bits itself.
        for (std::size_t line = 0; line < flags.size(); ++line)
            lines.push_back({FLAG_LINES[line].key, &flags[line], {}});
        lines.push_back({"check", &check, {.exactly = NETWORK_CHECK_VALUE}});
        return lines;
    }
};

} // namespace

void NetworkSettings::forbid_loops() {
    // Sending fft1 rules out only fft1 as input, while sending raw rules out every receive format.
    if ((send & NET_SEND_FFT1) != 0)
        receive &= ~NET_RECEIVE_FFT1;
    if ((send & NET_SEND_RAW) != 0)
        receive = 0;
}

std::optional<NetworkSettings> read_par_network() {
    NetworkFile file;
    const std::vector<Parameter> parameters = file.parameters();
    if (!read_par_file(NETWORK_FILE, parameters) || !within_limits(parameters))
        return std::nullopt;

    int flags = 0;
    for (std::size_t line = 0; line < FLAG_LINES.size(); ++line) {
        // If a row's bits were 4, a value of 12 would leave 8 over and the file would be refused;
        // in a row that ignores other bits it would count as 4.
        if ((file.flags[line] & ~FLAG_LINES[line].bits) != 0 && !FLAG_LINES[line].ignores_other_bits)
            return std::nullopt;
        flags |= file.flags[line] & FLAG_LINES[line].bits;
    }
    NetworkSettings netpar = file.settings;
    netpar.send = flags & NET_SEND_BITS;
    netpar.receive = flags & NET_RECEIVE_BITS;
    netpar.forbid_loops();
    // forbid_loops has just removed the forbidden bits, so a difference from the flags means that
    // the file asks for a loop. Such a file is refused rather than quietly altered, as is one that
    // names more than one raw format to receive.
    if ((netpar.send | netpar.receive) != flags || std::popcount(unsigned(flags & NET_RECEIVE_RAW)) > 1)
        return std::nullopt;
    return netpar;
}

bool write_par_network(const NetworkSettings& netpar, int* error) {
    // Only the settings are given, so the check number keeps its default and the written file
    // passes the test on reading.
    NetworkFile file{netpar};
    for (std::size_t line = 0; line < FLAG_LINES.size(); ++line)
        file.flags[line] = (netpar.send | netpar.receive) & FLAG_LINES[line].bits;
    return write_par_file(NETWORK_FILE, file.parameters(), {}, error);
}

std::optional<std::string> net_address(int group, const std::string& file) {
    constexpr std::size_t LONGEST_TEXT = 20;
    if (group != GROUP_FROM_FILE)
        return format("239.255.0.%d", group);
    // The .txt file counts only when the plain one cannot be read; a readable file without an
    // address hides it.
    std::string text =
        read_text_file(file, LONGEST_TEXT).value_or(read_text_file(file + ".txt", LONGEST_TEXT).value_or(""));
    // The text ends at the first character that is neither a digit nor a dot, which drops a line
    // end or a remark after the address. A leading space leaves nothing to parse.
    text = text.substr(0, text.find_first_not_of("0123456789."));
    return parse_ip_address(text) ? std::optional(text) : std::nullopt;
}

std::optional<std::string> send_address_fault(const NetworkSettings& netpar) {
    constexpr std::size_t SHOWN_BYTES = 20;
    if (netpar.send_group != GROUP_FROM_FILE || net_address(GROUP_FROM_FILE, SEND_ADDRESS_FILE))
        return std::nullopt;
    // The order is that of net_address, so the file reported is the first one present.
    for (const std::string& file :
         {std::string(SEND_ADDRESS_FILE), SEND_ADDRESS_FILE + std::string(".txt")}) {
        if (!file_exists(file))
            continue;
        const std::optional<std::string> text = read_text_file(file, SHOWN_BYTES);
        if (!text)
            return format("%s cannot be read", file.c_str());
        std::string line = text->substr(0, text->find_first_of("\r\n"));
        // Control characters and bytes beyond ASCII become question marks, whether char is signed
        // or not, so the text is fit for a one-line message.
        std::ranges::replace_if(
            line, [](char c) { return c < ' ' || c > '~'; }, '?');
        return format("%s holds no address: \"%s\"", file.c_str(), line.c_str());
    }
    return std::nullopt;
}

void set_network_flag(const NetworkSettings& netpar, bool sending) {
    // The flag is built anew, so no bits of an earlier call survive.
    ui.network_flag = (ui.rx_ad_device_no == DEV_NETWORK ? netpar.receive : 0) | (sending ? netpar.send : 0);
}

} // namespace nivora
