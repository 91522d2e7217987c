#pragma once

// From the first FFT back to the time function timf2, weak and strong signals apart.
namespace nivora {

/// Running average of the share of bins on the weak path. Belongs to the thread that back-transforms.
inline float timf2_weak_fraction = 0.75F;

// For the receive buffers to call.
void start_back_transform();
void release_back_transform();

/// Appends the transform at its place in fft1 to timf2; moves that place on and begins the values in
/// timf2. The caller has seen to it that a transform waits and that timf2 has room for a whole one.
void fft1_back_to_timf2();

} // namespace nivora
