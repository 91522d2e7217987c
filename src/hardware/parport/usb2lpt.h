#pragma once

#include "core/platform/parallel_port.h"

namespace nivora {

/// Finds the USB2LPT adapter through that "Libusb version" and prepares it. While it is missing the operator
/// may retry; null when the search is given up.
std::unique_ptr<ParallelPort> open_usb2lpt(int libusb_version);

} // namespace nivora
