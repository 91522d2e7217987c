#pragma once

#include <string>

// Fills `genparm` for the mode in rx_mode; for a recording, also settles the mode and how it is played.
namespace nivora {

/// The file that `genparm` belongs to: the recording's own, or par_<mode>.
inline std::string par_file_path;

/// Reads and tests the parameters. When they will not do, says why and leads from the defaults through the
/// parameter screens, and writes the file.
void select_rx_mode();

/// Goes to the parameter screens with the values in memory, and writes the file.
void change_rx_parameters();

/// The next selection asks again in which mode the recording is to play, and takes that mode's parameters.
void ask_recording_mode_again();

/// The next recording is another one.
void forget_recording_settings();

} // namespace nivora
