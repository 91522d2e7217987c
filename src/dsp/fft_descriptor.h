#pragma once

#include "core/params/genparm.h"
#include "dsp/fft/fft.h"

#include <vector>

namespace nivora {

/// A stream of overlapped transforms that goes back to the time domain, and what joins its pieces.
struct FftDescriptor {
    int size = 0;              ///< a power of two
    int n = 0;                 ///< log2(size)
    int interleave_points = 0; ///< shared with the previous transform
    int new_points = 0;        ///< size - interleave_points

    // Filled by make_fft_descriptor.
    Fft fft;
    std::vector<float> window;  ///< WINDOW_RECIPROCAL; empty where the pieces just add up or abut
    int crossover_points = 0;   ///< over which one transform fades into the next
    std::vector<float> cos2win; ///< the fade-out times `window`
    std::vector<float> sin2win; ///< the fade-in times `window`
};

/// The overlap that suits the window whose power stands in `row`.
float window_interleave_ratio(GenparmRow row);

/// Completes a descriptor whose four sizes are set, for the window whose power stands in `row`.
void make_fft_descriptor(FftDescriptor& descriptor, GenparmRow row);

} // namespace nivora
