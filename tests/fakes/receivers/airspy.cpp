/*
 * Plays libairspy with two units in a static array: opening takes the first free one and closing
 * gives it back. Setters store what the samples depend on, namely rate, frequency and sample type,
 * or hand their argument to note. After airspy_start_rx the unit's pump runs a job that takes a
 * block from the tuner, brings it into the chosen sample type and passes it to the caller's
 * callback.
 */
#include "fake_radio.h"

#include <libairspy/airspy.h>

// Two units. The second hears the carrier at half the amplitude.
struct airspy_device {
    bool open = false;
    bool real = false;
    Tuner tuner;
    Pump pump;
};

namespace {

constexpr uint32_t RATES[] = {1'000'000, 500'000};
airspy_device units[2];

int number(airspy_device* unit) {
    return static_cast<int>(unit - units);
}

} // namespace

// clang-format off
const char* airspy_error_name(airspy_error) { return "AIRSPY_ERROR_NOT_FOUND"; }
int airspy_set_samplerate(airspy_device* unit, uint32_t index) { unit->tuner.rate = RATES[index]; return 0; }
int airspy_set_sample_type(airspy_device* unit, airspy_sample_type type) { unit->real = type == AIRSPY_SAMPLE_INT16_REAL; return 0; }
int airspy_set_rf_bias(airspy_device*, uint8_t on) { return note("bias %d", on); }
int airspy_set_freq(airspy_device* unit, uint32_t hz) { unit->tuner.frequency = hz; return note("frequency %u", hz); }
int airspy_set_vga_gain(airspy_device*, uint8_t value) { return note("vga %d", value); }
int airspy_set_mixer_gain(airspy_device*, uint8_t value) { return note("mixer %d", value); }
int airspy_set_lna_gain(airspy_device*, uint8_t value) { return note("lna %d", value); }
int airspy_r820t_write(airspy_device*, uint8_t address, uint8_t value) { return note("register %d %d", address, value); }
// The pump stops before the unit is marked free; otherwise the next airspy_open could hand out a
// unit that is still streaming.
int airspy_close(airspy_device* unit) { unit->pump.stop(); unit->open = false; return note("close"); }
// clang-format on

int airspy_open(airspy_device** device) {
    for (airspy_device& unit : units)
        if (!unit.open && !absent()) {
            unit.open = true;
            *device = &unit;
            return AIRSPY_SUCCESS;
        }
    return AIRSPY_ERROR_NOT_FOUND;
}

int airspy_board_partid_serialno_read(airspy_device* unit, airspy_read_partid_serialno_t* id) {
    *id = {.serial_no = {0, 0, 0xA0000000, static_cast<uint32_t>(number(unit))}};
    return 0;
}

int airspy_get_samplerates(airspy_device*, uint32_t* list, uint32_t length) {
    // A length of 0 asks how many rates there are, and the count then lands in the first place of
    // the list.
    const uint32_t count = give_list(RATES, length > 0 ? list : nullptr);
    if (length == 0)
        *list = count;
    return 0;
}

int airspy_start_rx(airspy_device* unit, airspy_sample_block_cb_fn callback, void* context) {
    unit->tuner.restart();
    unit->pump.start([=] {
        auto samples = unit->tuner.take<std::int16_t>(8192, 4000 >> number(unit));
        if (unit->real) { // twice the rate: the band lies around a quarter of it, reversed
            const auto iq = samples;
            // I0 Q0 I1 Q1 goes out as I0 Q0 -I1 -Q1, now read as single real values.
            for (std::size_t i = 0; i < iq.size(); ++i)
                samples[i] = static_cast<std::int16_t>(i % 4 < 2 ? iq[i] : -iq[i]);
        }
        // The count is in pairs for IQ and in single values for real samples, hence the shift by 1
        // or 0.
        airspy_transfer transfer{unit, context, samples.data(),
                                 static_cast<int>(samples.size() >> !unit->real)};
        if (!samples.empty())
            callback(&transfer);
    });
    return 0;
}
