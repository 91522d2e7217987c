#pragma once

#include "core/base/little_endian.h"
#include "dsp/complex.h"
#include "streams/correction_framing.h"

#include <span>

// The corrections in their stored form.
namespace nivora {

/// A block for the input that `ui` describes. `values` has a point for each value of `desired`: the
/// frequency response, or with `reduced` the impulse response of a first FFT of fft1_size bins.
Bytes encode_filter_block(std::span<const Complex> values, std::span<const float> desired, bool reduced);
/// The installed filter correction as a full set, in the bin order of passband direction +1.
Bytes encode_installed_filter_block();
Bytes encode_iq_block(int segments, std::span<const Complex> segment_data);

/// Fills `values` from the start of `bytes`, which must hold them. False when one is not a finite number.
bool decode_floats(ByteView bytes, std::span<float> values);
/// Whether all are numbers, well within the range of a float.
bool values_storable(std::span<const float> values);

} // namespace nivora
