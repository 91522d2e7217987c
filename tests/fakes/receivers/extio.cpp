#include "fake_radio.h"

// A plug-in of the type in the file radio_type. The operator's hand in its own window is the files radio_dial
// and radio_rate. Every other delivery is shorter than the size that it has announced.
using std::int32_t;

namespace {

constexpr int FRAMES = 1000;
constexpr double LEVEL = 0.25;

Tuner tuner;
Pump pump;
void (*callback)(int32_t count, int32_t status, float, void* data);
int type;

void report(const char* file_name, std::atomic<double>& value, int status) {
    if (const double wanted = setting(file_name); wanted > 1) {
        std::remove(file_name);
        value = wanted;
        callback(-1, status, 0, nullptr);
    }
}

void deliver(int frames) {
    const auto send = [&](auto samples) {
        callback(frames, 0, 0, samples.empty() ? nullptr : samples.data());
    };
    switch (type) {
    case 3: return send(tuner.take<std::int16_t>(frames, LEVEL * 0x1p15));
    case 5: return send(pack24(tuner.take<int32_t>(frames, LEVEL * 0x1p23)));
    case 6: return send(tuner.take<int32_t>(frames, LEVEL * 0x1p31));
    default: return send(tuner.take<float>(frames, LEVEL));
    }
}

} // namespace

extern "C" {

// clang-format off
bool OpenHW() { tuner.rate = 96000; return !absent(); }
void CloseHW() { note("close"); }
void SetCallback(decltype(callback) given) { callback = given; }
int32_t SetHWLO(int32_t hz) { tuner.frequency = hz; return note("frequency %d", hz); }
int32_t GetHWLO() { return static_cast<int32_t>(tuner.frequency); }
int32_t GetHWSR() { return static_cast<int32_t>(tuner.rate); }
void SetRFGain(int32_t db) { note("gain %d", db); }
void StopHW() { pump.stop(); }
// clang-format on

bool InitHW(char* name, char* model, int32_t* its_type) {
    std::strcpy(name, "Stand-in");
    std::strcpy(model, "Mark I");
    *its_type = type = static_cast<int>(setting("radio_type", 7));
    return true;
}

int32_t StartHW(int32_t hz) {
    tuner.frequency = hz;
    tuner.restart();
    pump.start([] {
        report("radio_dial", tuner.frequency, 101);
        report("radio_rate", tuner.rate, 100);
        deliver(FRAMES);
        deliver(FRAMES / 3);
    });
    return FRAMES;
}
}
