#pragma once

#include "core/base/shared.h"

namespace nivora {

inline constexpr int CWPROC_CHECK_VALUE = 3600251;

/// CW keying and radar pulses, par_cwproc<nn>. The TX window can load another file in mid-run.
struct CwParameters {
    Shared<int> rise_time = 10000; ///< microseconds
    Shared<int> hand_key = 0;
    Shared<int> tone_key = 0;
    Shared<int> ascii_input = 0;      ///< only kept in the file
    Shared<int> radar_interval = 250; ///< ms
    Shared<int> radar_pulse = 10;     ///< ms
    Shared<int> delay_margin = 15;    ///< ms
    Shared<int> carrier_freq = 1500;  ///< Hz within the TX output
    Shared<int> sidetone_ampl = 250;  ///< thousandths of full scale
    Shared<int> sidetone_freq = 500;  ///< Hz

    // Receive input blocks from key-down to muting, and from key-up to its end.
    Shared<int> wcw_mute_on = 5;
    Shared<int> wcw_mute_off = 120;
    Shared<int> ncw_mute_on = 5;
    Shared<int> ncw_mute_off = 120;
    Shared<int> ms_mute_on = 5;
    Shared<int> ms_mute_off = 120;
    Shared<int> qrss_mute_on = 5;
    Shared<int> qrss_mute_off = 120;
    Shared<int> radar_mute_on = 5;
    Shared<int> radar_mute_off = 120;

    Shared<int> check = 0;
};

inline CwParameters cwproc;

} // namespace nivora
