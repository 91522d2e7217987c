#pragma once

#include "core/base/shared.h"

// Dongles built on the RTL2832.
namespace nivora {

/// The open dongle sets its own gain. Written by its input thread.
inline Shared<bool> rtl2832_auto_gain;

void rtl2832_setup();
int rtl2832_show_parms(int& row);
void rtl2832_input();

} // namespace nivora
