#pragma once

#include "app/parameters/genparm_table.h"
#include "core/params/par_file.h"

#include <string>
#include <vector>

// What `genparm` may hold for the input in `ui` and the mode in `rx_mode`.
namespace nivora {

/// The lines of a file par_<mode>, tied to `genparm`.
std::vector<Parameter> genparm_parameters();

/// Why a file could not be read into those.
std::string file_problem(ParFileResult result, const std::string& path);

/// Why `genparm` cannot be run with; empty when it can. May size the receive chain.
std::string genparm_problem();

/// The mode's defaults, fitted to the input rate. Sizes the receive chain.
void set_genparm_defaults();

struct GenparmLimits {
    int min;
    int max;

    bool operator==(const GenparmLimits&) const = default;
};

/// The table's limits, narrowed to what the input, the output and the sizes of compute_rx_sizes allow.
GenparmLimits genparm_limits(GenparmRow row);

/// The most that the 16-bit transforms of the present sizes can attenuate, in powers of 2.
int max_backward_fft_att();
int max_second_fft_att();

/// Makes the default output mode mono or stereo where the output device leaves no choice.
void fit_output_channels();

/// Morse decoding belongs to the three keyed modes that are fast enough to be read by ear.
inline bool mode_decodes_morse() {
    return rx_mode <= RX_MODE_HSMS;
}

} // namespace nivora
