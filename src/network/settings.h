#pragma once

#include "core/params/network_flags.h"

#include <optional>
#include <string>

namespace nivora {

inline constexpr int LOWEST_BASE_PORT = 50000;
inline constexpr int HIGHEST_BASE_PORT = 65000;

inline constexpr int GROUP_FROM_FILE = -1;
inline constexpr int LAST_GROUP = 15;
inline constexpr const char* DEFAULT_NET_ADDRESS = "239.255.0.00";
inline constexpr const char* NETWORK_FILE = "par_network";
inline constexpr const char* SEND_ADDRESS_FILE = "par_netsend_ip";
inline constexpr const char* RECEIVE_ADDRESS_FILE = "par_netrec_ip";

/// What par_network says.
struct NetworkSettings {
    int send_group = 0; ///< N of 239.255.0.N, or GROUP_FROM_FILE
    int receive_group = 0;
    int port = LOWEST_BASE_PORT;
    int send = 0;                    ///< NET_SEND_* bits
    int receive = NET_RECEIVE_RAW16; ///< a NET_RECEIVE_* bit, or 0

    /// Drops a receive format that would feed the station with its own output.
    void forbid_loops();

    bool operator==(const NetworkSettings&) const = default;
};

/// Nothing when the file is missing or invalid.
std::optional<NetworkSettings> read_par_network();
/// On failure the old file is left as it was, and `error` (when given) holds what the system said.
[[nodiscard]] bool write_par_network(const NetworkSettings& netpar, int* error = nullptr);

/// The address of a group or, for GROUP_FROM_FILE, the one in `file`; nothing when that has none.
std::optional<std::string> net_address(int group, const std::string& file);

/// Why the station may not send to the address that `netpar` names: its group is taken from par_netsend_ip
/// (or par_netsend_ip.txt), and that file is there but holds no address. A missing file leaves the default
/// group; a mistyped one would send to it too, where the operator meant one machine.
std::optional<std::string> send_address_fault(const NetworkSettings& netpar);

/// Builds ui.network_flag: the receive format if the input is the network, the send bits if `sending`.
void set_network_flag(const NetworkSettings& netpar, bool sending);

} // namespace nivora
