#pragma once

#include "core/base/shared.h"
#include "dsp/complex.h"

#include <span>
#include <vector>

// The corrections that are applied to every transform of the first FFT. Both have its layout: a complex
// value for each bin and RF channel.
namespace nivora {

inline constexpr int CALIB_FILTER = 1;
inline constexpr int CALIB_IQ = 2;
inline Shared<int> calib_flags; ///< which corrections come from a calibration

/// Turns the response of the receiver's filters into the desired one. Includes fft1_amplitude_scale.
inline std::span<Complex> fft1_filtercorr;
inline std::span<float> fft1_desired;    ///< an amplitude for each bin; 0 outside the passband
inline float fft1_amplitude_scale = 0;   ///< brings the first FFT to the level that the later stages expect
inline int filtercorr_stored_points = 0; ///< points of the set read last, rounded up to a power of two
inline int filtercorr_file_n = 0;        ///< its base-2 logarithm

/// How much of each bin leaks into its mirror image. Exists for I/Q input.
inline std::span<Complex> fft1_iqcorr;

inline constexpr int MAX_IQCAL_SEGMENTS = 256;
inline Shared<int> iqcal_segments;
/// The compact form of fft1_iqcorr: 4 x iqcal_segments values for each RF channel.
inline std::vector<Complex> iqcal_segment_data;

enum IqRamState { IQ_RAM_UNCHANGED = -1, IQ_RAM_UPDATED = 0, IQ_RAM_CLEARED = 1 };
inline Shared<IqRamState> iq_ram_state = IQ_RAM_UNCHANGED; ///< fft1_iqcorr against its file

/// A desired response that leaves too narrow a passband for this first FFT is a fatal error (the
/// calibration's own) unless `may_refuse`: then the result is false and the caller puts in a flat one.
/// Installs a frequency response of a power-of-two number of points, one for each value of `desired`.
bool install_filtercorr_full(std::span<const Complex> response, std::span<const float> desired,
                             bool may_refuse = false);
/// Installs an impulse response, time zero first.
bool install_filtercorr_points(std::span<const Complex> impulse_response, std::span<const float> desired,
                               bool may_refuse = false);
/// Installs iqcal_segment_data.
void apply_iqcorr();

/// Install the neutral corrections and, except for a newcomer, say so on the screen.
void filters_not_calibrated();
void iq_not_calibrated();

/// Fills `destination`, which may be fft1_filtercorr itself, with that correction scaled so that each channel
/// has a mean square of one, weighted by the desired response.
void normalise_filtercorr(std::span<Complex> destination);

/// Reorders a filter correction for the other passband direction.
void mirror_filter_correction(std::span<Complex> response, std::span<float> desired);

/// Sets fft1_amplitude_scale.
void set_fft1_scale();

} // namespace nivora
