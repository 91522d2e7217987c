#include "hardware/elektor/elektor_unit.h"

#include "core/base/scope_exit.h"
#include "hardware/libraries/libftdi.h"

#include <cstdio>
#include <mutex>

namespace nivora {
namespace {

constexpr int VENDOR_ID = 0x0403;
constexpr int PRODUCT_ID = 0x6001;
constexpr int ALL_PINS_OUT = 0xFF;
constexpr int BAUD_RATE = 19200;

/// Large enough for any change to go in one piece, so that the chip and not the program times the I2C bus.
constexpr int CHUNK_BYTES = 0x4000;

/// Opens the chip, reads its pins, writes the states that follow from them, and closes it again.
bool elektor_ftdi_write(const std::function<Bytes(std::uint8_t)>& states_from) {
    static std::mutex chip_in_use; // the screen, the tuning and the gain threads all change the unit
    const std::scoped_lock hold(chip_in_use);
    if (!libftdi)
        return false;
    const Libftdi& ftdi = *libftdi;
    ftdi_context chip{};
    const auto succeeds = [&](const char* what, int result) {
        if (result < 0)
            std::fprintf(stderr, "%s: %d (%s)\n", what, result, ftdi.ftdi_get_error_string(&chip));
        return result >= 0;
    };

    if (!succeeds("ftdi_init failed", ftdi.ftdi_init(&chip)))
        return false;
    const ScopeExit deinit([&] { ftdi.ftdi_deinit(&chip); });
    if (!succeeds("ftdi_usb_open failed", ftdi.ftdi_usb_open(&chip, VENDOR_ID, PRODUCT_ID)))
        return false;
    const ScopeExit close([&] { ftdi.ftdi_usb_close(&chip); });

    std::uint8_t pins = 0;
    if (!succeeds("ftdi_set_bitmode failed", ftdi.ftdi_set_bitmode(&chip, ALL_PINS_OUT, BITMODE_BITBANG)) ||
        !succeeds("ftdi_set_baudrate failed", ftdi.ftdi_set_baudrate(&chip, BAUD_RATE)) ||
        !succeeds("ftdi_read_pins failed", ftdi.ftdi_read_pins(&chip, &pins)) ||
        !succeeds("ftdi_write_data_set_chunksize", ftdi.ftdi_write_data_set_chunksize(&chip, CHUNK_BYTES)))
        return false;
    Bytes states = states_from(pins);
    const int count = static_cast<int>(states.size());
    const int written = ftdi.ftdi_write_data(&chip, states.data(), count);
    return succeeds("ftdi_write failed", written) && written == count; // a part is not the change
}

} // namespace

template <class Value>
bool ElektorUnit::change(std::optional<Value>& sent, Value wanted,
                         const std::function<Bytes(std::uint8_t)>& states) {
    if (sent != wanted)
        sent = elektor_ftdi_write(states) ? std::optional(wanted) : std::nullopt;
    return sent.has_value();
}

bool ElektorUnit::set_oscillator(const ElektorOscillator& oscillator, int xtal_fine) {
    return change(oscillator_, std::array{oscillator.band, oscillator.p_total, xtal_fine},
                  [&](std::uint8_t pins) { return elektor_pll_write(pins, oscillator, xtal_fine); });
}

bool ElektorUnit::set_elektor_mux(int aerial_input) {
    return change(aerial_input_, aerial_input,
                  [=](std::uint8_t pins) { return elektor_mux_write(pins, aerial_input); });
}

bool ElektorUnit::set_elektor_att(int gain_db) {
    return change(gain_db_, gain_db, [=](std::uint8_t pins) { return elektor_att_write(pins, gain_db); });
}

bool ElektorUnit::elektor_send_preselector(int dac_value) {
    return change(dac_value_, dac_value,
                  [=](std::uint8_t pins) { return elektor_preselector_write(pins, dac_value); });
}

} // namespace nivora
