#pragma once

// The operator asks for a kind of output; the receive mode and the sound card decide what is given.
namespace nivora {

/// A button simply counts its setting up: one step past the last value leads back to the first.
struct OutputSettings {
    int da_bytes = 2;
    int da_channels = 1;
    int output_mode = 0; ///< OutputMode
    bool delay_channel = false;
    bool xy_output = false;
    int agc_flag = 0;    ///< AgcFlag
    int fm_mode = 0;     ///< as in `bg`
    int fm_subtract = 0; ///< FmSubtract
    int ch2_phase = 0;   ///< Ch2Phase

    /// The complex signals that are played.
    int pairs() const;
    bool operator==(const OutputSettings&) const = default;
};

/// What the window's buttons change. Narrowband thread.
inline OutputSettings output_request;

/// The nearest to `request` that can be had. `present` is what is in use now.
OutputSettings resolve_output(OutputSettings request, const OutputSettings& present);

/// Sets the request and the limiter from `bg` and the mode's "Default output mode".
void init_output_request();
int default_da_channels();

/// The output in use, as the number to enter for "Default output mode".
int output_mode_number();

/// Parks the audio output and puts the request into effect. The screen thread must be paused until the
/// baseband stage has been fitted to it.
void check_bg_parms();

} // namespace nivora
