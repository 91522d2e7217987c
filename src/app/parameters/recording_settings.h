#pragma once

#include "core/params/run_state.h"

#include <optional>
#include <string>
#include <string_view>

namespace nivora {

/// How a recording is to be played. The first line of its parameter file holds this.
struct RecordingSettings {
    RxMode mode = RX_MODE_WCW;
    bool repeat = false;
    bool recording_iq = false;     ///< the two channels of a WAV file are I and Q, not two antennas
    bool recording_invert = false; ///< and their frequency scale runs backwards
    int centre_corr_ppb = 0;
    int rate_corr_ppb = 0;

    bool operator==(const RecordingSettings&) const = default;
};

/// From the start of a parameter file. Only the line of a WAV file has the two I/Q digits. A line that begins
/// well but whose pair of corrections is not two whole numbers sets `corrections_refused`.
std::optional<RecordingSettings> parse_settings_line(std::string_view text, bool wav,
                                                     bool* corrections_refused = nullptr);
std::string settings_line(const RecordingSettings& settings, bool wav);

/// Asks which of the modes that can play a recording is to play it.
RxMode ask_recording_mode();

/// Asks the operator about the recording that is open.
RecordingSettings ask_recording_settings(bool wav);

/// Describes that recording in `ui` and `fg`, from its header afresh. Its clocks are taken at their word
/// unless `corrected`.
void apply_recording_settings(const RecordingSettings& settings, bool wav, bool corrected);

} // namespace nivora
