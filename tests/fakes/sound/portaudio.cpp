// Stands in for PortAudio with two devices on ALSA, "Card A" and "Card B", each with two channels in and out.
// A test works it through a file in the working directory:
//   portaudio_answer   holds the library's answer to every question about a format (0 when the file is
//                      missing: the format is taken), such as -9985 for a device that another program holds
#include <portaudio.h>

#include <array>
#include <cstdio>
#include <tuple>

namespace {

PaError answer() {
    std::FILE* file = std::fopen("portaudio_answer", "r");
    if (!file)
        return paNoError;
    int value = paNoError;
    std::ignore = std::fscanf(file, "%d", &value);
    std::fclose(file);
    return value;
}

const PaHostApiInfo alsa{1, paALSA, "ALSA", 2, 0, 0};
const std::array<PaDeviceInfo, 2> devices{{
    {2, "Card A", 0, 2, 2, 0.01, 0.01, 0.1, 0.1, 48000},
    {2, "Card B", 0, 2, 2, 0.01, 0.01, 0.1, 0.1, 48000},
}};

} // namespace

extern "C" {

const char* Pa_GetErrorText(PaError) {
    return "stand-in";
}

PaError Pa_Initialize() {
    return paNoError;
}

PaError Pa_Terminate() {
    return paNoError;
}

const PaHostApiInfo* Pa_GetHostApiInfo(PaHostApiIndex index) {
    return index == 0 ? &alsa : nullptr;
}

PaDeviceIndex Pa_GetDeviceCount() {
    return static_cast<PaDeviceIndex>(devices.size());
}

const PaDeviceInfo* Pa_GetDeviceInfo(PaDeviceIndex index) {
    return index >= 0 && index < Pa_GetDeviceCount() ? &devices[index] : nullptr;
}

PaError Pa_IsFormatSupported(const PaStreamParameters*, const PaStreamParameters*, double) {
    return answer();
}

PaError Pa_OpenStream(PaStream**, const PaStreamParameters*, const PaStreamParameters*, double, unsigned long,
                      PaStreamFlags, PaStreamCallback*, void*) {
    return paDeviceUnavailable; // no stream is ever played
}

PaError Pa_CloseStream(PaStream*) {
    return paNoError;
}

PaError Pa_IsStreamStopped(PaStream*) {
    return 1;
}

PaError Pa_AbortStream(PaStream*) {
    return paNoError;
}

PaError Pa_StartStream(PaStream*) {
    return paNoError;
}

} // extern "C"
