#pragma once

#include <span>

// Every receiver and every kind of control hardware, as the menus and set-up screens meet them.
namespace nivora {

struct Receiver {
    int device_code; ///< DEV_*
    const char* name;
    int thread_slot; ///< of its input thread
    /// Shows its parameter file from `row` on and gives the result of reading it. Null without a driver.
    int (*show_parms)(int& row);
};

/// The receiver that `ui.rx_ad_device_no` can name, or null.
const Receiver* find_receiver(int device_code);

/// A line of the hardware menu. A dialogue that succeeds stores its code in `ui.rx_ad_device_no`.
struct ReceiverChoice {
    char key;
    const char* menu_text; ///< the whole line
    void (*setup)();
};

/// The lines B to Q in order, the ExtIO plug-ins (F) among them.
std::span<const ReceiverChoice> receiver_choices();

struct ControlHardware {
    const char* name;
    void (*setup)(); ///< null where there is nothing to set
};

/// Indexed by RADIO_*.
std::span<const ControlHardware> control_hardware();

} // namespace nivora
