#pragma once

#include "core/base/shared.h"
#include "core/params/cwproc.h"
#include "core/params/run_state.h"
#include "transmitter/ssb/ssb_parameters.h"

#include <string>

// The processor files par_cwproc<nn> and par_ssbproc<nn>. The mode picks the kind, `tg.spproc_no` the number.
namespace nivora {

enum TxprocKind { TXPROC_NONE, TXPROC_CW, TXPROC_SSB };

TxprocKind txproc_kind(RxMode mode = rx_mode);

/// Empty in a mode without a transmitter.
std::string txproc_filename();

/// Loads `cwproc` and the mute times, or `ssbproc`. False, with nothing changed, when the file is missing or
/// faulty or the TX streams have not been set up.
bool read_txproc_par();

/// With `show` it lists the file and waits for a key.
void save_txproc_par(bool show);

void cwproc_defaults();
void ssbproc_defaults();

/// Brings every value of `ssbproc` within what its file may hold.
void clamp_ssbproc();

inline constexpr int MIN_RISE_MICROSECONDS = 1000;
inline constexpr int MAX_RISE_MICROSECONDS = 100000;

/// Sets the mute times of the current mode, and those in `cwproc` if the mode has any.
void set_tx_mute_times(int on_blocks, int off_blocks);

/// Both TX streams have a device and a usable format.
bool tx_setup_valid();

} // namespace nivora
