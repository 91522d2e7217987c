#pragma once

#include "app/sound_setup/page.h"
#include "core/platform/wave_device.h"
#include "streams/sound/pa_devices.h"

#include <span>

// The questions and reports that the RX and the TX set-up screens share.
namespace nivora {

inline constexpr const char* SAVE_REMINDER = "(Do not forget to save with W on the main menu)";

/// Sets or clears bits of ui.native_alsa.
void set_sound_flag(int bits, bool on);

int& device_number_of(SoundRole role);

/// What the parameter screens may choose from for the receiver's output.
void take_rx_output_ranges(IntRange rates, IntRange bytes, IntRange channels);

/// Asks for the receiver's channel layout among those that `channels` allow, and stores it in `ui`.
void ask_radio_interface(Page& page, IntRange channels);

/// Lists the control hardware with the codes below `count` and returns the chosen code.
int ask_control_hardware(Page page, std::string_view title, int count);

/// How the set-up screens learn of the system's wave devices.
struct WaveDeviceQuery {
    std::vector<WaveDeviceInfo> (*devices)(WaveDirection) = wave_devices;
    WaveCapabilities (*capabilities)(WaveDirection, int) = wave_capabilities;
};

/// Names the stream's device. One that is no longer there, or has no driver, is shown as invalid, forgotten,
/// and gives false; one that cannot be opened just now, as when another program holds it, is kept.
bool show_sound_device(Page& page, SoundRole role, const WaveDeviceQuery& query = {});

// PortAudio

/// Starts or ends the library as the flags ask, and tells the operator if it will not start.
void update_portaudio_or_explain();

/// Sets the stream's PortAudio bit and starts the library. False when there is no library to be had.
bool ask_use_portaudio(SoundRole role);

/// Lists the usable devices and takes the choice, with its format, into `ui`. False when there is none.
bool pa_select_device(SoundRole role);

// Wave devices

/// A screen that lists the wave devices of one direction.
class WaveDeviceList {
public:
    WaveDeviceList(WaveDirection direction, std::string title);

    bool empty() const { return entries_.empty(); }
    int usable_count() const;
    const WaveCapabilities& capabilities(int number) const { return entries_[number].capabilities; }

    Page show() const;
    /// A usable device other than `taken`; it does not ask when there is only one.
    int ask(Page& page, std::string_view prompt, int taken = -1) const;

private:
    struct Entry {
        std::string name;
        WaveCapabilities capabilities;
        bool usable() const { return capabilities.error == WaveError::NONE; }
    };

    WaveDirection direction_;
    std::string title_;
    std::vector<Entry> entries_;
};

/// Says why there is no input to choose, if that is so.
bool has_usable_input(const WaveDeviceList& list, Page& page);

void show_resampling_warning(Page& page);

/// Sets or clears one of the EXTENSIBLE_* bits.
void ask_extensible_format(Page& page, int bit);

/// Asks for the sampling speed and, if `extensible_bit` is set, for the width. The channels are left at 2.
WaveFormat ask_wave_format(Page& page, int extensible_bit);

/// Shows a device's refusal; true when the operator should be asked for another format.
bool explain_refusal(Page& page, WaveError error, std::string_view which_device = "the device");

const char* wave_error_text(WaveError error);

} // namespace nivora
