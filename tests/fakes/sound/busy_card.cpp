// Preloaded into the program, this stands in for another program that holds a sound card. While the file
// card_busy exists in the working directory, opening a PCM that one of its lines names, as "antenna capture"
// or "speaker playback", fails as ALSA's own open does for a card that is taken: with EBUSY.
#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace {

bool is_held(const char* name, snd_pcm_stream_t stream) {
    std::FILE* file = std::fopen("card_busy", "r");
    if (!file)
        return false;
    const char* direction = stream == SND_PCM_STREAM_CAPTURE ? "capture" : "playback";
    char held_name[256];
    char held_direction[16];
    bool held = false;
    while (!held && std::fscanf(file, "%255s %15s", held_name, held_direction) == 2)
        held = std::strcmp(held_name, name) == 0 && std::strcmp(held_direction, direction) == 0;
    std::fclose(file);
    return held;
}

} // namespace

extern "C" int snd_pcm_open(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode) {
    using Open = int (*)(snd_pcm_t**, const char*, snd_pcm_stream_t, int);
    static const auto real_open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "snd_pcm_open"));
    if (name && is_held(name, stream))
        return -EBUSY;
    return real_open(pcm, name, stream, mode);
}
