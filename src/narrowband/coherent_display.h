#pragma once

#include "core/base/hook.h"
#include "core/base/ring.h"
#include "core/base/shared.h"

#include <complex>
#include <span>

// The state of the coherent CW window and the two oscilloscopes that a restart of the baseband stage has to
// reach. The narrowband thread writes it unless a comment says otherwise.
namespace nivora {

/// The middle of the matrix on the screen, and the end of the marker that shows the phase slope of a CW
/// pulse.
inline int cg_xcenter = 0;
inline int cg_ycenter = 0;
inline Shared<int> cg_marker_x;
inline Shared<int> cg_marker_y;

/// The read-outs' memories, which the screen thread accumulates. The count is negative while the long-term
/// average is switched off.
inline Shared<float> cg_peak_max;
inline Shared<int> cg_long_avg_count = -1;
inline Shared<float> cg_long_avg_sum;

// The baseband oscilloscope, all in baseband samples.
inline Shared<int> cg_oscill_width;  ///< shown at a time; set by the window
inline Shared<int> cg_oscill_points; ///< new at each step; set by the window
inline Shared<int> cg_oscill_delay;  ///< by which the picture trails the step it shows
inline Shared<int> cg_oscill_inc;    ///< by which an arrow key moves the picture

/// What the Morse decoder has to show, by baseband sample: its fitted signal and the envelope of that, and
/// the template and the signal that it last compared. A ring that it leaves empty is drawn flat.
inline std::span<std::complex<float>> cw_trace_detected, cw_trace_envelope, cw_trace_sh1, cw_trace_sh2;

/// Erases the oscilloscope's traces and starts it afresh. Call it with the screen thread paused.
inline Hook<void()> reset_cg_oscill;

} // namespace nivora
