#pragma once

#include "core/base/shared.h"
#include "hardware/libraries/bound_library.h"

#include <cstdint>
#include <optional>

// What the files of the ExtIO host share.
namespace nivora {

/// Is given `count` frames, or a negative count and just a status.
using ExtioCallback = void(std::int32_t count, std::int32_t status, float iq_offset, void* data);

/// Frequencies and rates are in Hz, gains in dB.
struct ExtioPlugin : BoundLibrary {
    explicit ExtioPlugin(const std::string& file) : BoundLibrary(file) {}
    NIVORA_REQUIRED_AS(OpenHW, bool());
    NIVORA_REQUIRED_AS(SetHWLO, std::int32_t(std::int32_t frequency));
    NIVORA_REQUIRED_AS(CloseHW, void());
    NIVORA_REQUIRED_AS(SetCallback, void(ExtioCallback*));
    NIVORA_REQUIRED_AS(InitHW, bool(char* name, char* model, std::int32_t* type));
    NIVORA_REQUIRED_AS(StopHW, void());
    NIVORA_REQUIRED_AS(StartHW, std::int32_t(std::int32_t frequency)); ///< gives the frames of a delivery
    NIVORA_OPTIONAL_AS(ShowGUI, void());
    NIVORA_OPTIONAL_AS(HideGUI, void());
    NIVORA_OPTIONAL_AS(GetHWLO, std::int32_t());
    NIVORA_OPTIONAL_AS(SetRFGain, void(std::int32_t gain));
    NIVORA_OPTIONAL_AS(GetRFGain, std::int32_t());
    NIVORA_OPTIONAL_AS(GetHWSR, std::int32_t());
    NIVORA_OPTIONAL_AS(SetHWSR, void(std::int32_t rate));

    std::string hw_name;
    std::string hw_model;
};

/// What a plug-in of some type delivers.
struct ExtioFormat {
    enum Samples { SOUNDCARD, INT16, INT24, INT32, FLOAT32 };

    Samples samples;
    int input_mode; ///< for ui.rx_input_mode
    const char* description;

    int ring_frame_bytes() const { return samples == INT16 ? 4 : 8; }
};

std::optional<ExtioFormat> extio_format(int type);

// Written by the window thread.
inline std::unique_ptr<ExtioPlugin> extio_library;
inline Shared<bool> extio_started;
inline Shared<int> extio_delivery_frames; ///< the most that one callback brings

/// The plug-in's own window is wanted. Set before the start is requested.
inline Shared<bool> extio_show_gui;
/// The plug-in's rate is no longer the one that the run was sized for.
inline Shared<bool> extio_rate_changed;
/// The frames of the latest delivery; written by the callback.
inline Shared<int> extio_last_count;

ExtioCallback extio_callback;

/// The chosen plug-in's path. If there is none the use is switched off, and the text says so.
std::string read_par_extio_libname();

} // namespace nivora
