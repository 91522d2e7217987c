#pragma once

#include "core/base/shared.h"

namespace nivora {

/// Waterfall lines made from the second FFT.
inline Shared<int> wg_fft2_lines;

/// Makes one whole transform from the points at timf2_read, with its powers, spur removal and waterfall line;
/// then advances timf2_read, fft2_write_block and fft2_valid_blocks. The caller has seen to it that
/// fft2_size points lie between timf2_read and timf2_blanker_pos.
void run_fft2();

} // namespace nivora
