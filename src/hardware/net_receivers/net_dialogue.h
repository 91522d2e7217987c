#pragma once

#include "hardware/net_receivers/control_link.h"
#include "hardware/receivers/dialogue.h"
#include "hardware/receivers/driver_file.h"

#include <optional>

// What the parameter files and set-ups of the network receivers have in common.
namespace nivora {

inline constexpr Limits OCTET_LIMITS{.min = 0, .max = 255};
inline constexpr Limits PORT_LIMITS{.min = 0, .max = 65535};
inline constexpr int LARGEST_CLOCK_ADJUST = 200000; ///< ppb
inline constexpr Limits CLOCK_ADJUST_LIMITS{.min = -LARGEST_CLOCK_ADJUST, .max = LARGEST_CLOCK_ADJUST};

inline constexpr std::array PACKET_SIZE_NAMES{"Large", "Small"};

/// A unit's address as a parameter file holds it.
struct UnitAddress {
    std::array<int, 4> octets;
    int port;

    Endpoint endpoint() const;
    std::string text() const { return endpoint().address.text(); }
};

/// Adds the four lines of the octets.
void add_octet_lines(Lines& lines, UnitAddress& address, const std::array<const char*, 4>& keys);

/// The screens on which the user finds a unit.
struct UnitFinder {
    std::function<int()> draw_head;  ///< on a clean screen; gives the first free row
    std::vector<std::string> advice; ///< on how to learn the unit's address
    std::array<std::string, 4> menu; ///< for the keys A, B, C and X
    const char* address_prompt = "Specify new IP address:";

    /// Lets the user change `address` and connect. Nothing when the user chooses X.
    std::optional<ControlLink> connect(UnitAddress& address) const;
};

/// Clears the screen and names the receiver and its address. Gives the first free row.
int draw_install_head(const std::string& receiver, const UnitAddress& address);

/// The first unit's menu.
std::array<std::string, 4> unit_menu(const std::string& receiver);

/// Asks for the name, the serial number and the versions, and shows each from `row` on.
void show_unit_info(ControlLink& link, int& row);

/// Asks for an item and gives the parameters of the answer.
Bytes request_item(ControlLink& link, int item);

/// Asks for a frequency correction in ppb.
int ask_clock_adjust(int row);

} // namespace nivora
