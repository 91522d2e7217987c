#pragma once

#include "core/platform/socket.h"
#include "hardware/receivers/control_items.h"

#include <array>
#include <vector>

namespace nivora {

/// The TCP connections on which a network receiver, or a pair of them, takes its control items.
class ControlLink {
public:
    /// Filled up with zeros; all zeros if the unit did not answer.
    using Reply = std::array<std::uint8_t, 80>;

    /// One short attempt to add a unit. From the fourth failure in a row it says so on the screen.
    bool try_to_connect(Endpoint unit);

    /// Sends to every unit, gives them time to act, and reads their answers. Gives that of the first.
    Reply exchange(ByteView message);

    // The steps of an exchange.
    void send(ByteView message);
    static void let_units_act();
    Reply read_replies();

    /// For the end of a run: an exchange that does not mind a unit that is gone.
    void say_farewell(ByteView message);

    int unit_count() const { return static_cast<int>(sockets_.size()); }

private:
    std::vector<Socket> sockets_;
    int failures_ = 0;
};

} // namespace nivora
