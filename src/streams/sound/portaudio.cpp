/*
 * Brings PortAudio up or down so that portaudio_started follows the stream bits in ui.native_alsa.
 * The library object is shared: whoever took it from started_portaudio, or a timed call still
 * under way, holds a reference that keeps it alive after `library` is emptied. `library` is filled
 * only once Pa_Initialize has succeeded.
 */
#include "streams/sound/portaudio.h"

#include "core/platform/time_limit.h"
#include "core/platform/wave_device.h"
#include "core/screen/library_error.h"
#include "core/threads/kill.h"
#include "streams/sound/pa_library.h"

namespace nivora {
namespace {

constexpr int ERR_PORTAUDIO_INITIALISE = 1415;
constexpr int ERR_PORTAUDIO_NOT_STARTED = 711401;
constexpr int ERR_PORTAUDIO_TERMINATE = 847298;

constexpr double INITIALISE_TIME_LIMIT = 20; // s; it opens every device that it finds
constexpr double TERMINATE_TIME_LIMIT = 1;   // s

std::shared_ptr<const PortAudio> library;

std::shared_ptr<const PortAudio> load_portaudio() {
    const int choice = chosen_pa_dll();
    if (choice < 0) {
        report_library_error("for Portaudio", false);
        return nullptr;
    }
    auto loaded = std::make_shared<const PortAudio>(pa_dll_names[choice]);
    if (loaded->complete())
        return loaded;
    report_library_error(pa_dll_names[choice], loaded->loaded());
    return nullptr;
}

/// paTimedOut when the call does not return in time.
PaError call_within(double seconds, const std::shared_ptr<const PortAudio>& pa, PaError (*call)()) {
    // The result is shared with the lambda, as is the library, so that a call which outlasts the
    // limit still has a place to write to.
    const auto result = std::make_shared<PaError>();
    return run_with_time_limit(seconds, [pa, call, result] { *result = call(); }) ? *result : paTimedOut;
}

bool start_library() {
    const auto pa = load_portaudio();
    if (!pa)
        return false;
    quiet_sound_libraries();
    if (call_within(INITIALISE_TIME_LIMIT, pa, pa->Pa_Initialize) != paNoError) {
        nvrerr(ERR_PORTAUDIO_INITIALISE);
        return false;
    }
    library = pa;
    portaudio_started = true;
    return true;
}

bool end_library() {
    // The move empties `library`, so a count of 1 below means that nobody else holds the object.
    const auto pa = std::move(library);
    portaudio_started = false;
    if (pa.use_count() > 1) // a stream is stuck in it, and must not be closed a second time
        return true;
    const PaError result = call_within(TERMINATE_TIME_LIMIT, pa, pa->Pa_Terminate);
    return result == paNoError || result == paTimedOut;
}

} // namespace

int chosen_pa_dll() {
    // The field holds 1 + the index: 0x040 gives 2 - 1 = 1, and 0 gives -1. Three bits reach index
    // 6, past the end of the list, hence the bound below.
    const int choice = ((ui.native_alsa & PA_DLL_MASK) >> PA_DLL_SHIFT) - 1;
    return choice < std::ssize(pa_dll_names) ? choice : -1;
}

std::shared_ptr<const PortAudio> started_portaudio() {
    return library;
}

bool update_portaudio() {
    const bool wanted = (ui.native_alsa & USE_PA_ANY) != 0;
    if (wanted == portaudio_started)
        return true;
    if (wanted)
        return start_library();
    if (end_library())
        return true;
    nvrerr(ERR_PORTAUDIO_TERMINATE);
    return false;
}

void pa_terminate() {
    if (portaudio_started)
        end_library();
    else
        nvrerr(ERR_PORTAUDIO_NOT_STARTED);
}

} // namespace nivora
