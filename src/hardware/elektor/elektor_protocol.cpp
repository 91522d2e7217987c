/*
 * Translates settings into the pin states that bring them about, without sending anything itself.
 * The oscillator and the preselector DAC are reached over a bit-banged I2C bus, which records a
 * state for each pin change; the aerial switch and the attenuator take a single state. All of them
 * start from the present pins and alter just their own bits, because the settings share one port.
 */
#include "hardware/elektor/elektor_protocol.h"

#include "core/base/saturate.h"

#include <algorithm>
#include <array>

namespace nivora {
namespace {

constexpr int PIN_SDA = 0x01;
constexpr int PIN_SCL = 0x02;
constexpr int PINS_MUX = 0x1C;
constexpr int MUX_SHIFT = 2;
constexpr int PIN_ATT_10_DB = 0x20;
constexpr int PIN_ATT_20_DB = 0x40;

// I2C write addresses and their registers.
constexpr int OSCILLATOR = 0xD2;
constexpr int REG_DIVIDER = 0x0C;
constexpr int REG_CRYSTAL_LOAD = 0x13;
constexpr int REG_PLL = 0x40;
constexpr int PRESELECTOR_DAC = 0x90;
constexpr int DAC_OUTPUT_ON = 0x40;

std::uint8_t with_pins(int pins, int mask, int value) {
    return static_cast<std::uint8_t>((pins & ~mask) | value);
}

/// An I2C master that only talks: the acknowledge is clocked but not read.
class I2cBitBang {
public:
    explicit I2cBitBang(std::uint8_t pins) : pins_(pins) {
        set(PIN_SCL, true);
        set(PIN_SDA, true);
    }

    // SDA falling while SCL is high is the I2C start, and SDA rising while SCL is high is the
    // stop. In between, SDA changes while SCL is low. The bus ends with both lines high, ready for
    // another transaction.
    void transaction(std::initializer_list<int> bytes) {
        set(PIN_SDA, false);
        set(PIN_SCL, false);
        for (const int byte : bytes) {
            for (int bit = 7; bit >= 0; --bit)
                clock_bit(byte >> bit & 1);
            clock_bit(true);
        }
        set(PIN_SCL, false);
        set(PIN_SDA, false);
        set(PIN_SCL, true);
        set(PIN_SDA, true);
    }

    const Bytes& states() const { return states_; }

private:
    void set(int pin, bool high) {
        pins_ = with_pins(pins_, pin, high ? pin : 0);
        states_.push_back(pins_);
    }

    void clock_bit(bool high) {
        set(PIN_SDA, high);
        set(PIN_SCL, true);
        set(PIN_SCL, false);
    }

    std::uint8_t pins_;
    Bytes states_;
};

int charge_pump_code(int p_total) {
    return p_total >= 800 ? 4 : p_total >= 640 ? 3 : p_total >= 480 ? 2 : 1;
}

} // namespace

int elektor_band(double mhz) {
    constexpr std::array lower_edges{16.0f, 8.0f, 3.2f, 1.6f, 0.8f};
    // The band is the number of edges at or above the frequency, so an edge belongs to the band
    // below it: 7.1 MHz lies under two edges and gives band 2, and 16 MHz gives band 1.
    return static_cast<int>(std::ranges::count_if(lower_edges, [mhz](float edge) { return mhz <= edge; }));
}

ElektorOscillator::ElektorOscillator(double mhz) {
    constexpr std::array<int, ELEKTOR_BANDS> dividers{4, 5, 10, 25, 50, 100};
    mhz = std::clamp(mhz, ELEKTOR_MIN_MHZ, ELEKTOR_MAX_MHZ);
    band = elektor_band(mhz);
    divider = dividers[band];
    q_flag = band == 0;
    // The division leaves no remainder for any band: 100, 40, 20, 8, 4 and 2 kHz.
    reference_khz = (q_flag ? 400 : 200) / divider;
    // The 4000 is the fourfold oscillator frequency in kHz, and the 0.5 rounds to the nearest
    // step. For 7.1 MHz the reference is 20 kHz and P is 1420, which receive_hz() turns back into
    // 7,100,000.
    p_total = saturate(mhz * 4000 / reference_khz + 0.5);
}

Bytes elektor_pll_write(std::uint8_t pins, const ElektorOscillator& oscillator, int xtal_fine) {
    // The chip counts P as 2 (PB + 4) + PO, and its reference divider as Q + 2.
    const int pb = oscillator.p_total / 2 - 4;
    const int po = oscillator.p_total % 2;
    const int q = oscillator.q_flag ? 23 : 48;
    I2cBitBang bus(pins);
    // The low two bits of the first data byte are the top of PB, with the charge pump code above
    // them. P = 1420 gives PB = 706, PO = 0 and code 4, hence the bytes 0xD2, 0xC2 and 0x30. P
    // stays at or below 1600, so PB fits its ten bits.
    bus.transaction({OSCILLATOR, REG_PLL, 0xC0 + 4 * charge_pump_code(oscillator.p_total) + (pb >> 8),
                     pb & 0xFF, (po << 7) + q});
    bus.transaction({OSCILLATOR, REG_DIVIDER, oscillator.divider});
    bus.transaction({OSCILLATOR, REG_CRYSTAL_LOAD, xtal_fine});
    return bus.states();
}

Bytes elektor_preselector_write(std::uint8_t pins, int dac_value) {
    I2cBitBang bus(pins);
    bus.transaction({PRESELECTOR_DAC, DAC_OUTPUT_ON, dac_value});
    return bus.states();
}

Bytes elektor_mux_write(std::uint8_t pins, int aerial_input) {
    // The input must be 0 to 7. An 8 would be shifted to 0x20, the 10 dB attenuator pin.
    return {with_pins(pins, PINS_MUX, aerial_input << MUX_SHIFT)};
}

Bytes elektor_att_write(std::uint8_t pins, int gain_db) {
    const int attenuator = gain_db == -20 ? PIN_ATT_20_DB : gain_db == -10 ? PIN_ATT_10_DB : 0;
    // Both attenuator pins are cleared first, so going from -20 to -10 does not leave the two
    // switched on together.
    return {with_pins(pins, PIN_ATT_10_DB | PIN_ATT_20_DB, attenuator)};
}

} // namespace nivora
