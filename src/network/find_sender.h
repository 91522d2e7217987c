#pragma once

#include <string>

namespace nivora {

/// Ends the run, and not the program, with errors.nvr's text of `error` on the screen: something that this
/// computer or the network set-up lacks, and the operator can mend. Always false.
bool refuse_run(int error);

/// What a sending station offers is outside input: an answer that makes no sense ends the run, and not the
/// program, with errors.nvr's text of `error` and the station's address on the screen. It changes none of the
/// operator's files. Always false.
bool refuse_from_sender(int error);

/// Waits for a station that sends the format of ui.network_flag to `address`, connects to it and asks what
/// its stream holds. Fills net_sender and opens the inlet. False after a fatal error.
bool find_sender(const std::string& address, int base_port);

} // namespace nivora
