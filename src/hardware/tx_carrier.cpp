/*
 * Turns the carrier frequency into a phase step per output sample, keeping the old step while no
 * output speed is set.
 */
#include "hardware/tx_carrier.h"

#include "core/params/tg.h"
#include "core/params/ui.h"

#include <numbers>

namespace nivora {

void make_tx_carrier_nco() {
    if (ui.tx_da_speed > 0)
        tx_carrier_step =
            static_cast<float>(2 * std::numbers::pi * tg.direction * tx_carrier_freq / ui.tx_da_speed);
}

} // namespace nivora
