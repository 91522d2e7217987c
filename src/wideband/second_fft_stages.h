#pragma once

// The stages between the first and the second FFT: mask, back-transform, blanker and the second FFT itself.
namespace nivora {

/// Builds them afresh for the rings just allocated. init_rx_buffers calls it with the second FFT on.
void init_second_fft_stages();

/// Frees them and the blanker's templates; harmless when there are none. free_rx_buffers calls it.
void free_second_fft_stages();

} // namespace nivora
