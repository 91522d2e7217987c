#pragma once

#include <cstdint>
#include <span>

// The Morse decoder's place in the baseband chain. Everything runs on the narrowband thread.
namespace nivora {

class CwDecoder;

/// For each baseband sample: +n in the n-th sample of a key-down run, -n in a key-up run.
/// Empty unless Morse decoding is enabled.
inline std::span<std::int16_t> cw_runs;

/// The baseband index at which the decoder's data begin.
inline int cw_decode_start = 0;

/// Makes the decoder anew, with memory of its own, once the baseband rings have been sized.
void init_cw_decoder();
void free_cw_decoder();

/// Empties the keying spectrum and starts the decoder afresh at baseb_write_index.
void reset_cw_decoder();

/// Takes in what the second mixer has added.
void cw_decode();

/// The decoder and its element list, or nothing while Morse decoding is off.
const CwDecoder* cw_decoder();

} // namespace nivora
