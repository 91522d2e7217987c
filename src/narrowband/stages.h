#pragma once

#include "narrowband/baseband/demodulation.h"
#include "narrowband/fft3/fft3.h"
#include "narrowband/mixer/mix1.h"
#include "narrowband/output/da_output.h"

#include <optional>

// The stages of the narrowband chain that keep state of their own. Each is made when the sizes it is built
// for are known, with the rings it reads and writes, and dropped with those rings at the run's end: the first
// mixer when the chain is built, the third FFT when the baseband window sizes it, the demodulation with the
// baseband rings. The narrowband thread calls them; they are made and dropped only while it is parked. The RX
// output is the RX output thread's: it is made when that thread starts to play from its place in the baseband
// and dropped when it is parked, which it is whenever the baseband rings are replaced.
namespace nivora {

struct NarrowbandStages {
    std::optional<FirstMixer> first_mixer;
    std::optional<Fft3> fft3;
    std::optional<Demodulation> demodulation;
    std::optional<DaOutput> rx_output;
};

/// The run's stages: the one way to them.
NarrowbandStages& narrowband_stages();

} // namespace nivora
