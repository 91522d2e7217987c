#pragma once

#include "streams/sound/snd.h"

#include <optional>
#include <string>
#include <vector>

// What PortAudio's devices can do. The library must be started; the findings go to the set-up log.
namespace nivora {

inline constexpr std::array<const char*, SOUND_ROLES> stream_role_names{"Rx input", "Rx output", "Tx output",
                                                                        "Tx input"};

struct IntRange {
    int min = 0;
    int max = 0;
};

struct PaDevice {
    int number = 0;
    std::string name;
    std::string host_api;
    bool slow = false; ///< its host API adds so much delay that only experts are offered it
    IntRange rates;    ///< Hz
    IntRange bytes;    ///< of a sample
    IntRange channels;
};

/// Negative when the library fails.
int pa_device_count();

void log_pa_version();

/// Nothing when the device cannot serve in that role.
std::optional<PaDevice> pa_probe_device(int number, SoundRole role);

/// Whether the device is listed for the role but cannot be opened now, as when another program holds it.
bool pa_device_busy(int number, SoundRole role);

/// Those of the standard rates that the device takes, rising.
std::vector<int> pa_supported_rates(int number, SoundRole role);

} // namespace nivora
