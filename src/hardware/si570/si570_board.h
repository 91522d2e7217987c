#pragma once

#include "hardware/si570/si570_parms.h"
#include "hardware/usb/usb_bus.h"

#include <optional>

namespace nivora {

/// An open oscillator board and its four requests.
class Si570Board {
public:
    Si570Board(std::unique_ptr<UsbDevice> device, int firmware)
        : device_(std::move(device)), firmware_(firmware) {}

    const std::string& serial() const { return device_->serial; }

    /// Tried six times; a failure is reported on the console.
    bool set_frequency(double lo_mhz);

    /// Sets the PTT and tells whether the key is down; nothing when the request fails.
    std::optional<bool> exchange_ptt(bool transmit);

    /// "major.minor"
    std::string firmware_version();
    std::optional<int> svn_number();

private:
    std::unique_ptr<UsbDevice> device_;
    int firmware_;
};

LibusbVersion si570_libusb_version(const Si570Parameters& parameters);

/// The board that the parameters ask for.
std::optional<Si570Board> find_si570(UsbBus& bus, const Si570Parameters& parameters);

/// The boards that the operator can choose among by serial number.
struct Si570List {
    std::vector<Si570Board> boards;
    UsbScan::Fault fault;
};
Si570List list_si570(UsbBus& bus, const Si570Parameters& parameters);

} // namespace nivora
