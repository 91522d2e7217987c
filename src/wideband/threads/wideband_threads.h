#pragma once

#include "core/base/hook.h"
#include "core/base/shared.h"
#include "wideband/setup/rx_sizes.h"

// The threads of the wideband chain. The mode run starts and stops THREAD_WDSP, and that thread the others.
namespace nivora {

inline constexpr int MAX_FFT1_WORKERS = 6;
inline const int& fft1_b_threads = run_sizes.fft1.fft1_b_threads; ///< workers that share the first FFT

inline Shared<bool> fft1_paused; ///< the input is dropped, so everything after it stands still
inline Shared<bool> dsp_yield;   ///< processors are scarce: give way between the steps of long work

/// Transforms that the first mixer leaves unread while the AFC looks ahead.
inline Hook<int()> afc_holdback;

void wideband_dsp();
void fft1_worker_thread(int worker);
void fft1_post_thread();
void timf2_thread();
void fft2_thread();

} // namespace nivora
