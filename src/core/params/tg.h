#pragma once

#include "core/base/shared.h"
#include "core/params/window_rect.h"

namespace nivora {

/// The TX window, par_<mode>_tg. Its mouse and key handlers and the TX hardware routines write it.
struct TxWindowRecord : WindowRect {
    Shared<int> spproc_no = 0;     ///< nn of par_cwproc<nn> or par_ssbproc<nn>
    Shared<int> direction = 0;     ///< sign of the carrier offset
    Shared<double> level_db = 0.0; ///< attenuation
    Shared<double> freq = 0.0;     ///< MHz
    Shared<double> fq_inc = 0.0;   ///< MHz for each press of an arrow
    Shared<double> band_fq = 0.0;  ///< MHz, the oscillator of the converter
};

inline TxWindowRecord tg;

} // namespace nivora
