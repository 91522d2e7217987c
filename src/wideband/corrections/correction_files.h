#pragma once

#include "core/base/little_endian.h"
#include "dsp/complex.h"

#include <span>
#include <string>

// The files dsp_<mode>_corr and dsp_<mode>_iqcorr of the current receive mode.
namespace nivora {

std::string make_filtercorr_filename();
std::string make_iqcorr_filename();

/// Install the correction from the recording being played if it has one, else from the file. A file that is
/// missing or was made for another input gives the neutral correction. A recording whose correction was
/// made for another input, or a file that leaves too narrow a passband, ends the run (`end_run_for`).
void read_filtercorr_file();
void read_iqcorr_file();

/// Install a block that arrived from another station. False if it is damaged, was made for another input or
/// leaves too narrow a passband; the correction in use is then not to be relied on.
bool install_filter_block(ByteView block);
bool install_iq_block(ByteView block);

/// The blocks that the installed corrections were read from, if they came from this station's own files.
/// Otherwise empty.
inline Bytes installed_filtercorr_file;
inline Bytes installed_iqcorr_file;

/// Saves the installed filter correction as a full set.
void write_filtercorr_file();
/// Saves a frequency response at its own resolution: one point for each value of `desired`.
void write_filtercorr_file(std::span<const Complex> response, std::span<const float> desired);
/// Saves a reduced set: a short impulse response, with fft1_desired brought to its length.
void write_filtercorr_file(std::span<const Complex> impulse_response);

/// Saves the installed I/Q correction. Asks first when it is a cleared one, and says so when it is not new.
void write_iqcorr_file();

} // namespace nivora
