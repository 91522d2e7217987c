#pragma once

#include "core/platform/library.h"
#include "streams/sound/snd.h"

#include <portaudio.h>

#include <memory>

// PortAudio's entry points, for the streams and the device tests.
namespace nivora {

class PortAudio {
    SharedLibrary library_;
    bool complete_ = true;

    template <class Function>
    Function* entry(const char* name, bool required) {
        Function* function = nullptr;
        complete_ &= (library_ && library_.resolve(name, function)) || !required;
        return function;
    }

public:
    explicit PortAudio(const std::string& file_name) : library_(SharedLibrary::load(file_name)) {}

    bool loaded() const { return static_cast<bool>(library_); }
    bool complete() const { return complete_; }

#define NIVORA_PA_ENTRY(name, required) decltype(&::name) name = entry<decltype(::name)>(#name, required)
    NIVORA_PA_ENTRY(Pa_GetErrorText, true);
    NIVORA_PA_ENTRY(Pa_Initialize, true);
    NIVORA_PA_ENTRY(Pa_Terminate, true);
    NIVORA_PA_ENTRY(Pa_GetHostApiInfo, true);
    NIVORA_PA_ENTRY(Pa_GetDeviceCount, true);
    NIVORA_PA_ENTRY(Pa_GetDeviceInfo, true);
    NIVORA_PA_ENTRY(Pa_IsFormatSupported, true);
    NIVORA_PA_ENTRY(Pa_OpenStream, true);
    NIVORA_PA_ENTRY(Pa_CloseStream, true);
    NIVORA_PA_ENTRY(Pa_IsStreamStopped, true);
    NIVORA_PA_ENTRY(Pa_AbortStream, true);
    NIVORA_PA_ENTRY(Pa_StartStream, true);
    NIVORA_PA_ENTRY(Pa_GetVersionText, false);
    NIVORA_PA_ENTRY(Pa_GetVersion, false);
#undef NIVORA_PA_ENTRY

    /// The library's verdict on one direction of a device; paFormatIsSupported is the good one.
    PaError test_format(SoundRole role, const PaStreamParameters& parameters, double rate) const {
        return is_input(role) ? Pa_IsFormatSupported(&parameters, nullptr, rate)
                              : Pa_IsFormatSupported(nullptr, &parameters, rate);
    }
};

/// Null unless the library is started. A call that outlasts its time limit keeps a share in it.
std::shared_ptr<const PortAudio> started_portaudio();

} // namespace nivora
