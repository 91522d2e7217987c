#pragma once

#include "core/base/hook.h"

#include <cstdint>
#include <span>
#include <string_view>

// The Morse decoder's place in the baseband chain. Everything runs on the narrowband thread.
namespace nivora {

class CwDecoder;

/// For each baseband sample: +n in the n-th sample of a key-down run, -n in a key-up run.
/// Empty unless Morse decoding is enabled.
inline std::span<std::int16_t> cw_runs;

/// Makes the decoder anew, with memory of its own, once the baseband rings have been sized.
void init_cw_decoder();
void free_cw_decoder();

/// Empties the keying spectrum and starts the decoder afresh at the baseband write position.
void reset_cw_decoder();

/// Takes in what the second mixer has added.
void cw_decode();

/// The decoder and its element list, or nothing while Morse decoding is off.
const CwDecoder* cw_decoder();

/// What the decoder shows of its work, each in a place of its own inside the baseband window.
enum class CwMark {
    ELEMENTS, ///< the count of the elements listed
    PASSES,   ///< "WIDE OK" and the number of the pass over the dashes
    END,      ///< the analysis has come to its end; no text
};

/// Draws a mark; `colour` is that of the text, or of the end mark.
inline Hook<void(CwMark mark, std::string_view text, int colour)> show_cw_mark;

} // namespace nivora
