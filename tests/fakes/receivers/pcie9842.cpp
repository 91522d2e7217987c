/*
 * Acts as a sampling card that fills two buffers by turns and calls the program after each. The
 * callback and both buffers have to be in place before the read starts, because the pump's thread
 * uses them without a check. Clearing the read ends that thread; the state is global, so there is
 * one card.
 */
#include "fake_radio.h"

using std::int16_t, std::uint16_t, std::uint32_t;

namespace {

Tuner tuner;
Pump pump;
int16_t* halves[2];
int halves_set_up = 0;
void (*half_ready)();

} // namespace

extern "C" {

// clang-format off
int16_t WD_Register_Card(uint16_t type, uint16_t) { return absent() || type != 48 ? -1 : 3; }
int16_t WD_Release_Card(uint16_t) { return note("close"); }
void WD_AI_Config() {}
void WD_AI_ContReadMultiChannels() {}
void WD_AI_Set_Mode() {}
int16_t WD_AI_AsyncDblBufferMode(uint16_t, int) { return 0; }
int16_t WD_AI_AsyncDblBufferHandled(uint16_t) { return 0; }
int16_t WD_AI_InitialMemoryAllocated(uint16_t, uint32_t* kilobytes) { *kilobytes = 64; return 0; }
int16_t WD_AI_EventCallBack(uint16_t, int16_t, int16_t, void (*callback)()) { half_ready = callback; return 0; }
int16_t WD_AI_AsyncClear(uint16_t, uint32_t*, uint32_t*) { pump.stop(); return 0; }
// The next setup starts again at buffer 0. Without this, a second pair would be numbered 2 and 3,
// past the end of the array.
int16_t WD_AI_ContBufferReset(uint16_t) { halves_set_up = 0; return 0; }
// clang-format on

int16_t WD_AI_ContBufferSetup(uint16_t, void* buffer, uint32_t samples, uint16_t* id) {
    *id = halves_set_up++;
    halves[*id] = static_cast<int16_t*>(buffer);
    // A nonzero result refuses a buffer that isn't aligned to 256 bytes or is longer than 32768
    // samples.
    return reinterpret_cast<std::uintptr_t>(buffer) % 256 != 0 || samples > 32768;
}

int16_t WD_AI_ContReadChannel(uint16_t, uint16_t, uint16_t, uint32_t samples, uint32_t dividend, uint32_t,
                              uint16_t) {
    // A dividend of 100 gives 2 MHz.
    tuner.rate = 200e6 / dividend;
    tuner.restart();
    pump.start([samples, next = 0]() mutable {
        const auto iq = tuner.take<int16_t>(samples, 4000);
        if (iq.empty())
            return;
        // The card has one real channel, so the Q of each pair is dropped.
        for (uint32_t i = 0; i < samples; ++i)
            halves[next][i] = iq[2 * i];
        // The index turns over between 0 and 1, and a silent round leaves it alone, so the order
        // of the halves holds.
        next ^= 1;
        half_ready();
    });
    return 0;
}
}
