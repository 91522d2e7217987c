/*
 * Plays the control library of one receiver as C functions, with the tuner, the pump and the
 * callbacks in globals, so the handle argument is ignored. SetDDC1 and SetDDC1Frequency prepare
 * the tuner that the pump reads from. SetCallbacks has to come before StartIF, which calls back at
 * once, and before StartDDC1, whose pump job calls back with the samples.
 */
#include "fake_radio.h"

using std::int32_t, std::uint32_t;

namespace {

struct DdcType {
    int32_t rate, bandwidth, bits;
};

struct Callbacks {
    void (*intermediate)(const void*, uint32_t, std::uint16_t, uint32_t, std::uintptr_t);
    void (*samples)(const void*, uint32_t, uint32_t, std::uintptr_t);
};

constexpr DdcType TYPES[] = {{50'000, 40'000, 32}, {100'000, 80'000, 32}, {1'000'000, 800'000, 32}};
constexpr const char* SERIAL = "12345678";

Tuner tuner;
Pump pump;
Callbacks callbacks;

int describe(void* record) {
    const auto type_count = static_cast<int32_t>(setting("radio_ddc_types", std::size(TYPES)));
    std::strcpy(static_cast<char*>(record) + 261, SERIAL);
    // Offset 274 is not a multiple of four, so the count is copied as bytes instead of being
    // stored through an int32_t pointer.
    std::memcpy(static_cast<char*>(record) + 274, &type_count, sizeof type_count);
    return 1;
}

} // namespace

extern "C" {

// clang-format off
int32_t GetDeviceList(void* records, uint32_t) { return absent() ? 0 : records ? describe(records) : 1; }
int32_t OpenDevice(const char* serial) { return absent() || setting("radio_busy") != 0 || std::strcmp(serial, SERIAL) != 0 ? -1 : 0; }
// The result of note is negated because nonzero means success in this interface, where the
// libraries above use 0.
int CloseDevice(int32_t) { return !note("close"); }
int GetDeviceInfo(int32_t, void* record, uint32_t) { return describe(record); }
int GetDDCInfo(int32_t, uint32_t type, DdcType* info) { *info = TYPES[type]; return 1; }
int SetPower(int32_t, int on) { return !note("power %d", on); }
int SetDDC1(int32_t, uint32_t type) { tuner.rate = TYPES[type].rate; return 1; }
int SetDDC1Frequency(int32_t, uint32_t hz) { tuner.frequency = hz; return !note("frequency %u", hz); }
int SetMWFilter(int32_t, int on) { return !note("filter %d", on); }
int SetAttenuator(int32_t, uint32_t db) { return !note("attenuator %u", db); }
int SetDithering(int32_t, int on) { return !note("dither %d", on); }
// A null argument empties both pointers, so StopDDC1 has to come first or the pump job could call
// through null.
int SetCallbacks(int32_t, const Callbacks* given, std::uintptr_t) { callbacks = given ? *given : Callbacks{}; return 1; }
int StartIF(int32_t, std::uint16_t) { callbacks.intermediate(nullptr, 0, 12345, 0, 0); return 1; }
int StopIF(int32_t) { return 1; }
int StopDDC1(int32_t) { pump.stop(); return 1; }
// clang-format on

int StartDDC1(int32_t, uint32_t frames) {
    tuner.restart();
    pump.start([=] {
        if (const auto pairs = tuner.take<int32_t>(frames, 2e8); !pairs.empty())
            callbacks.samples(pairs.data(), frames, 32, 0);
    });
    return 1;
}
}
