#pragma once

#include "hardware/elektor/elektor_protocol.h"

#include <array>
#include <functional>
#include <optional>

namespace nivora {

/// The board behind its FTDI chip, which is opened for each change. A setting that the board already has is
/// not sent again. The calls give false after a line on the console, and the next one then tries anew.
class ElektorUnit {
public:
    bool set_oscillator(const ElektorOscillator& oscillator, int xtal_fine);
    bool set_elektor_mux(int aerial_input);
    bool set_elektor_att(int gain_db);
    bool elektor_send_preselector(int dac_value);

    /// -1 until an input has been set.
    int elektor_mux_in_use() const { return aerial_input_.value_or(-1); }

private:
    template <class Value>
    static bool change(std::optional<Value>& sent, Value wanted,
                       const std::function<Bytes(std::uint8_t pins)>& states);

    std::optional<std::array<int, 3>> oscillator_;
    std::optional<int> aerial_input_;
    std::optional<int> gain_db_;
    std::optional<int> dac_value_;
};

} // namespace nivora
