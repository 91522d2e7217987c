#pragma once

#include "core/base/shared.h"

#include <array>

// The PortAudio library, which is loaded only while a stream is set to use it.
namespace nivora {

/// The files to choose from. par_userint stores the choice by its place in this list.
inline constexpr std::array pa_dll_names{"panvr-04.so", "panvr-03.so", "panvr-02.so", "portaudio.so",
                                         "libportaudio.so.2"};

/// The index that ui.native_alsa names, or -1.
int chosen_pa_dll();

inline Shared<bool> portaudio_started;

/// Starts the library when a stream uses it and ends it when none does. False when that failed.
bool update_portaudio();
/// Ends the library at the end of the program.
void pa_terminate();

} // namespace nivora
