#pragma once

#include "hardware/libraries/libusb.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Small boards that need nothing but vendor requests, through either generation of libusb.
namespace nivora {

struct UsbRequest {
    static constexpr int VENDOR_IN = 0xC0;
    static constexpr int VENDOR_OUT = 0x40;

    int type;
    int request;
    int value;
    int timeout_ms;
};

/// An open device. It keeps its library loaded.
class UsbDevice {
public:
    virtual ~UsbDevice() = default;

    /// The bytes moved, or the library's negative code.
    virtual int control(const UsbRequest& request, std::span<std::uint8_t> data) = 0;

    /// As `control`, but tried up to six times until it gives `expected`.
    int control_until(int expected, const UsbRequest& request, std::span<std::uint8_t> data,
                      int pause_microseconds);

    /// Adds the library's own words about the last failure to the console, if it has any.
    virtual void explain_failure() const {}

    std::string manufacturer;
    std::string product;
    std::string serial;
};

struct UsbSearch {
    int vendor_id;
    int product_id;

    /// What the console is told when a device with these ids cannot be opened or its strings not read.
    struct Warnings {
        const char* open;
        const char* manufacturer;
        const char* product;
        const char* serial;
    } warnings;
};

struct UsbScan {
    enum Fault { NONE, LIBRARY, OPEN, STRING };

    std::vector<std::unique_ptr<UsbDevice>> devices;
    Fault fault = NONE; ///< the last one met
};

class UsbBus {
public:
    /// Null when the library cannot be loaded, after the failure screen if `report` asks for it.
    static std::shared_ptr<UsbBus> load(LibusbVersion version, bool report);

    virtual ~UsbBus() = default;

    /// Opens every device with those ids.
    virtual UsbScan scan(const UsbSearch& search) = 0;
};

} // namespace nivora
