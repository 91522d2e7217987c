#pragma once

#include "hardware/libraries/bound_library.h"
#include "hardware/receivers/driver_file.h"

#include <array>
#include <cstdint>

// The Perseus's library and parameter file, for its input thread and its set-up.
namespace nivora {

struct PerseusLibrary : BoundLibrary {
    /// Is given one transfer, and a value that it is to give back.
    using Callback = std::intptr_t(const std::uint8_t* transfer, std::intptr_t value);

    /// Throws Unusable if the file cannot be loaded.
    PerseusLibrary();

    NIVORA_REQUIRED_AS(GetDLLVersion, std::uint32_t());
    NIVORA_REQUIRED_AS(Open, int());
    NIVORA_OPTIONAL_AS(Close, void());
    NIVORA_REQUIRED_AS(GetDeviceName, const char*());
    NIVORA_REQUIRED_AS(GetFriendlyDeviceName, const char*());
    NIVORA_REQUIRED_AS(EepromRead, int(std::uint8_t* buffer, std::uint16_t address, std::uint8_t count));
    NIVORA_REQUIRED_AS(FirmwareDownload, int(const char* file));
    NIVORA_REQUIRED_AS(FpgaConfig, int(const char* bitstream, const std::uint8_t* signature));
    NIVORA_REQUIRED_AS(SetAttenuator, int(std::uint8_t step));
    NIVORA_REQUIRED_AS(SetPreselector, int(std::uint8_t band));
    NIVORA_REQUIRED_AS(Sio, int(std::uint8_t* message, int length));
    NIVORA_REQUIRED_AS(StartAsyncInput, int(int transfer_bytes, Callback* callback, std::intptr_t value));
    NIVORA_REQUIRED_AS(StopAsyncInput, int());
};

/// The library and, once `open` has succeeded, the receiver.
class Perseus {
public:
    Perseus() = default;
    ~Perseus();
    Perseus(const Perseus&) = delete;
    Perseus& operator=(const Perseus&) = delete;

    /// Whether the library is all there and tells its version. It writes what it finds into the set-up log.
    bool check_library();
    bool open();

    const PerseusLibrary* operator->() const { return &library_; }
    int major_version() const { return static_cast<int>(version_ >> 16); }
    int minor_version() const { return static_cast<int>(version_ & 0xFFFF); }

private:
    const PerseusLibrary library_;
    std::uint32_t version_ = 0;
    bool open_ = false;
};

struct PerseusRate {
    const char* bitstream;
    double decimation;
};

inline constexpr double PERSEUS_CLOCK_HZ = 80e6;

inline constexpr std::array<PerseusRate, 10> PERSEUS_RATES{{
    {"perseus48k24v31", 1666.6666667},
    {"perseus95k24v31", 840},
    {"perseus96k24v31", 832},
    {"perseus125k24v21", 640},
    {"perseus192k24v31", 416},
    {"perseus250k24v21", 320},
    {"perseus500k24v21", 160},
    {"perseus1m24v21", 80},
    {"perseus1d6m24v21", 50},
    {"perseus2m24v21", 40},
}};

inline constexpr int PERSEUS_NO_PRESELECTION = 10;

/// The preselector's band for a centre frequency.
int perseus_band(double mhz);

struct PerseusParms {
    static constexpr const char* file = "par_perseus";

    int rate_no = 0;
    int clock_adjust = 0; ///< Hz
    int preselector = 1;
    int preamp = 1;
    int dither = 1;
    int check = 0;

    Lines lines() {
        return {
            {"Rate no", &rate_no, {.min = 0, .max = PERSEUS_RATES.size() - 1}},
            {"Sampl. clk adjust", &clock_adjust, CLOCK_SHIFT_LIMITS},
            {"Preselector", &preselector},
            {"Preamp", &preamp},
            {"Dither", &dither},
            {"Check", &check, {.exactly = 245}},
        };
    }

    double clock_hz() const { return PERSEUS_CLOCK_HZ + clock_adjust; }
    double rate() const { return clock_hz() / PERSEUS_RATES[rate_no].decimation; }
};

} // namespace nivora
