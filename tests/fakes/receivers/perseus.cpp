/*
 * Acts as a receiver that streams packed 24-bit I/Q from a thread of its own. Configuring the FPGA
 * sets the sample rate, a control message sets the frequency, and the pump then calls the program
 * with each transfer until the input is stopped.
 */
#include "fake_radio.h"

using std::uint8_t;

namespace {

Tuner tuner;
Pump pump;

} // namespace

extern "C" {

// clang-format off
std::uint32_t GetDLLVersion() { return 4 << 16 | 1; }
int Open() { return !absent(); }
void Close() { note("close"); }
const char* GetDeviceName() { return "Perseus"; }
const char* GetFriendlyDeviceName() { return "Stand-in"; }
int EepromRead(uint8_t* buffer, std::uint16_t, uint8_t count) { std::memset(buffer, 1, count); return 1; }
int FirmwareDownload(const char*) { return 2; }
// Gives 0 for the one bitstream name that it knows and 1 for others; the rate is 125 kHz either
// way.
int FpgaConfig(const char* bitstream, const uint8_t*) { tuner.rate = 125000; return std::strcmp(bitstream, "perseus125k24v21") != 0; }
int SetAttenuator(uint8_t step) { return note("attenuator %d", step); }
int SetPreselector(uint8_t band) { return note("band %d", band); }
int StopAsyncInput() { pump.stop(); return 1; }
// clang-format on

int Sio(uint8_t* message, int) {
    std::uint32_t word = 0;
    // The word starts at an odd offset, so it is copied rather than read through a cast pointer.
    std::memcpy(&word, message + 1, sizeof word);
    // The word is a fraction of 80 MHz in units of 2^-32: 0x40000000 gives 20 MHz.
    tuner.frequency = word * 80e6 / 0x1p32;
    note("control %d", message[0]);
    return note("frequency %.0f", tuner.frequency.load());
}

int StartAsyncInput(int bytes, std::intptr_t (*callback)(const uint8_t*, std::intptr_t),
                    std::intptr_t value) {
    tuner.restart();
    pump.start([=] {
        if (const auto transfer = pack24(tuner.take<std::int32_t>(bytes / 6, 1e6)); !transfer.empty())
            callback(transfer.data(), value);
    });
    return 1;
}
}
