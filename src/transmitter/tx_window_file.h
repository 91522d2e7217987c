#pragma once

#include "core/params/tg.h"

// par_<mode>_tg. The set-up screens need its level and frequency although they show no TX window.
namespace nivora {

inline constexpr int MAX_TXPROC_NUMBER = 99;
inline constexpr double MAX_TX_ATTENUATION_DB = 120;

/// Where the TX window lies until it is moved: at the lower right.
WindowRect tx_window_default_place();

/// Reads `tg`, or gives it its defaults.
void read_tg_par();
void write_tg_par();

} // namespace nivora
