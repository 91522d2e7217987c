/*
 * Plays libairspyhf with a single unit that is made on open and deleted on close. Rate and
 * frequency go into its tuner, while switches such as the AGC are just passed to note. The pump
 * started by airspyhf_start takes blocks of floats from that tuner and hands them to the callback.
 */
#include "fake_radio.h"

#include <libairspyhf/airspyhf.h>

struct airspyhf_device {
    Tuner tuner;
    Pump pump;
};

namespace {

constexpr uint32_t RATES[] = {768'000, 192'000};
bool in_use = false;

} // namespace

// clang-format off
int airspyhf_close(airspyhf_device_t* unit) { delete unit; in_use = false; return note("close"); }
int airspyhf_set_samplerate(airspyhf_device_t* unit, uint32_t index) { unit->tuner.rate = RATES[index]; return 0; }
int airspyhf_set_freq(airspyhf_device_t* unit, uint32_t hz) { unit->tuner.frequency = hz; return note("frequency %u", hz); }
// The point arrives as a fraction of the sample rate and is noted in hertz, 0.25 at 192000 being
// 48000, so the rate has to be set first.
int airspyhf_set_optimal_iq_correction_point(airspyhf_device_t* unit, float w) { return note("point %.0f", w * unit->tuner.rate); }
int airspyhf_set_lib_dsp(airspyhf_device_t*, uint8_t on) { return note("dsp %d", on); }
int airspyhf_set_hf_agc(airspyhf_device_t*, uint8_t on) { return note("agc %d", on); }
int airspyhf_set_hf_lna(airspyhf_device_t*, uint8_t on) { return note("lna %d", on); }
int airspyhf_set_hf_att(airspyhf_device_t*, uint8_t step) { return note("attenuator %d", step); }
int airspyhf_stop(airspyhf_device_t* unit) { unit->pump.stop(); return 0; }
// clang-format on

int airspyhf_open(airspyhf_device_t** unit) {
    // A refused open leaves the caller's pointer as it was; airspyhf_close has to clear in_use
    // before the next one succeeds.
    if (in_use || absent())
        return AIRSPYHF_ERROR;
    in_use = true;
    *unit = new airspyhf_device;
    return AIRSPYHF_SUCCESS;
}

int airspyhf_board_partid_serialno_read(airspyhf_device_t*, airspyhf_read_partid_serialno_t* id) {
    *id = {.serial_no = {0x3B52AB5D, 0xADA12535}};
    return 0;
}

int airspyhf_get_samplerates(airspyhf_device_t*, uint32_t* list, uint32_t length) {
    const uint32_t count = give_list(RATES, length > 0 ? list : nullptr);
    if (length == 0)
        *list = count;
    return 0;
}

int airspyhf_start(airspyhf_device_t* unit, airspyhf_sample_block_cb_fn callback, void* context) {
    unit->pump.start([=] {
        auto samples = unit->tuner.take<float>(2048, 0.1);
        // Two floats in a row are read as one complex sample, so the block has to hold 4096 floats
        // for a count of 2048.
        airspyhf_transfer_t transfer{unit, context,
                                     reinterpret_cast<airspyhf_complex_float_t*>(samples.data()), 2048};
        if (!samples.empty())
            callback(&transfer);
    });
    return 0;
}
