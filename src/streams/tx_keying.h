#pragma once

#include "core/base/shared.h"

#include <complex>

// What the receive side knows of the transmitter's key.
namespace nivora {

/// The key is down and the TX output is on. Written by the thread that makes the TX output.
inline Shared<bool> cw_key_down;

/// The mute delays of the current mode in receive input blocks. Written from the processor file and by the
/// TX window.
inline Shared<int> tx_mute_on_time;
inline Shared<int> tx_mute_off_time;

/// The tone that the operator hears while `cw_key_down` is set. Each audio output owns one.
class Sidetone {
public:
    /// Takes pitch and level from `cwproc`. Call it once for each block of output.
    void follow_settings(double sampling_speed);

    /// The next sample, in thousandths of full scale.
    double next() {
        sidetone_osc_ *= sidetone_step_;
        return amplitude_ * sidetone_osc_.real();
    }

private:
    std::complex<double> sidetone_osc_ = 1;
    std::complex<double> sidetone_step_ = 1;
    double amplitude_ = 0;
};

} // namespace nivora
