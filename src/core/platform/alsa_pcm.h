#pragma once

#include "core/platform/wave_device.h"

#include <alsa/asoundlib.h>

#include <functional>
#include <memory>

// What the device list and the streams share of ALSA. For this folder only.
namespace nivora {

using Pcm = std::shared_ptr<snd_pcm_t>;

/// Gets a freshly opened device and returns an ALSA result. It may outlive its caller: capture by value.
using PcmSetup = std::function<int(snd_pcm_t*)>;

struct OpenedPcm {
    WaveError error = WaveError::OTHER;
    Pcm pcm;
};

/// Opens a device for non-blocking transfers and runs `setup` on it, all within a time limit.
OpenedPcm open_pcm(WaveDirection direction, int device, int channels, PcmSetup setup);

/// Lets go of a device, without waiting long for a sound server that does not answer.
void release_pcm(Pcm pcm);

/// Narrows `parameters` down to `format`. An ALSA result.
int choose_format(snd_pcm_t* pcm, snd_pcm_hw_params_t* parameters, const WaveFormat& format);

} // namespace nivora
