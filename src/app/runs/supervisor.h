#pragma once

namespace nivora {

/// Watches a live receive run until the operator, the input or a failure ends it: says so when no input
/// comes, and measures the processor loads about once a second.
void supervise_receiver();

/// The same for RADAR, without the loads. An input that is dead when the run ends is a fatal error.
void supervise_radar();

} // namespace nivora
