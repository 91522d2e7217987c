#pragma once

#include "core/platform/socket.h"
#include "core/threads/slots.h"
#include "core/threads/sys_command.h"
#include "hardware/net_receivers/sample_stream.h"

#include <functional>
#include <optional>
#include <vector>

// The input thread of the network receivers: control items go over TCP, and the samples come as UDP
// datagrams to the same port number.
namespace nivora {

/// How a run is to drive its unit or pair of units.
struct NetReceiverPlan {
    std::vector<Endpoint> units;
    DatagramFormat format;
    double nominal_rate;
    int clock_adjust;               ///< ppb
    std::vector<Bytes> setup_items; ///< sent in this order, before gain and frequency
    std::optional<double> highest_hz;
    int (*gain_byte)(int gain_db);
    SysCommand gain_command;
    SysCommand frequency_command;
    int format_error; ///< the fatal code for a sample format that par_userint does not agree with
    int option_error; ///< the fatal code for a socket option that is refused
};

inline constexpr int ERR_NET_RECEIVER_PARAMETERS = 1170;

/// What a clock error in ppb multiplies rates and frequencies by.
constexpr double clock_factor(int clock_adjust) {
    return 1 + clock_adjust * 1e-9;
}

/// The whole life of the input thread. `make_plan` reads the parameter file, and may throw.
void run_net_receiver(ThreadSlot slot, const std::function<NetReceiverPlan()>& make_plan);

// An exchange takes a tenth of a second and more, so while samples stream the Sys command thread does these.
void set_net_receiver_gain();
void set_net_receiver_frequency();

} // namespace nivora
