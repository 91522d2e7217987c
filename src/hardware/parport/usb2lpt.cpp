/*
 * Makes a USB adapter usable as a ParallelPort, by turning register reads and writes into USB
 * control transfers. open_usb2lpt loads the chosen libusb, scans the bus and lets the operator
 * repeat the search until the adapter is found or given up. The device found is then owned by a
 * Usb2Lpt, whose constructor prepares the firmware before the port is handed out. Later transfer
 * errors are printed and shown on the screen, and a failed read also gives an empty result.
 */
#include "hardware/parport/usb2lpt.h"

#include "core/base/format.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "hardware/usb/usb_bus.h"

#include <array>
#include <cstdio>

namespace nivora {
namespace {

constexpr int ERR_NO_USB_LIBRARY = 1429;

constexpr const char* MANUFACTURER = "korbwens#software";
constexpr const char* PRODUCT = "USB2LPT low-speed adapter";
constexpr UsbSearch SEARCH{0x16C0,
                           0x06B3,
                           {.open = "usb2lpt: Warning: cannot open USB device. ",
                            .manufacturer = "usb2lpt: Warning: cannot query manufacturer for device.",
                            .product = "usb2lpt: Warning: cannot query product for device."}};

// Vendor request numbers that the adapter's firmware understands.
constexpr int READ_REGISTER = 0x01;
constexpr int WRITE_REGISTER = 0x92;
constexpr int TIMEOUT_MS = 5000;
constexpr int RETRY_MICROSECONDS = 1000;

// Owns the USB device for as long as the port is in use. Reads and writes wait for their control
// transfer, so a caller can be held up by the USB.
class Usb2Lpt final : public ParallelPort {
public:
    explicit Usb2Lpt(std::unique_ptr<UsbDevice> device) : device_(std::move(device)) {
        constexpr std::pair<int, int> firmware_setup[] = {{15, 0}, {10, 0}, {13, 0}, {12, 255}, {14, 255}};
        for (const auto& [number, byte] : firmware_setup) {
            // A failed step is reported but does not stop the rest, and the port is still handed
            // to the caller.
            if (usb2lpt_write(number, byte) != 0) {
                std::fputs("usb2lpt: Error during firmware setup \n", stderr);
                device_->explain_failure();
            }
        }
    }

    std::optional<std::uint8_t> read(Register which) override {
        std::array<std::uint8_t, 1> byte{};
        const int result = device_->control_until(
            1, {UsbRequest::VENDOR_IN, READ_REGISTER, which, TIMEOUT_MS}, byte, RETRY_MICROSECONDS);
        // Exactly one byte must arrive; an error code or an empty answer both count as failure.
        if (result == 1)
            return byte[0];
        std::fprintf(stderr, "usb2lpt: Error when reading from port=%i, data=%#4.2x, returncode=%i.\n", which,
                     byte[0], result);
        show_failure("Error when reading from USB2LPT device: unable to control QMK converters   ");
        return {};
    }

    void write(Register which, std::uint8_t byte) override {
        if (const int result = usb2lpt_write(which, byte); result != 0) {
            std::fprintf(stderr, "usb2lpt: Error when writing to port=%i, data=%#4.2x, returncode=%i.\n",
                         which, byte, result);
            show_failure("Error when writing to USB2LPT device: unable to control QMK converters  ");
        }
    }

private:
    /// The byte travels in the set-up packet, and the adapter answers with no data.
    int usb2lpt_write(int number, int byte) {
        // Both directions use an IN request, so a buffer is passed here too, though the expected
        // answer is 0 bytes long.
        std::array<std::uint8_t, 1> unused{};
        // The value field holds the data byte above the register number: byte 255 for number 12
        // gives 256 * 255 + 12 = 65292.
        return device_->control_until(
            0, {UsbRequest::VENDOR_IN, WRITE_REGISTER, 256 * byte + number, TIMEOUT_MS}, unused,
            RETRY_MICROSECONDS);
    }

    // Uses the last screen row and refreshes at once, since a failure can come at any time while
    // the port is in use.
    void show_failure(const char* text) const {
        device_->explain_failure();
        text_at_cell(15, screen_last_row, text, LIGHT_RED);
        nvr_refresh_screen();
    }

    std::unique_ptr<UsbDevice> device_;
};

/// True when the operator wants another search.
bool offer_retry(LibusbVersion version, UsbScan::Fault fault) {
    const bool version_1 = version == LIBUSB_VERSION_1;
    // Which fault means a refusal depends on the library: a failed open with version 1, a failed
    // string query with version 0.
    const bool refused = fault == (version_1 ? UsbScan::OPEN : UsbScan::STRING);
    // The number shown is 1 when the scan worked but no adapter matched, 3 for a refusal and 2 for
    // other faults.
    const int result = fault == UsbScan::NONE ? 1 : refused ? 3 : 2;
    // Removes the text of the previous round, because some faults print no hint that would
    // overwrite it.
    clear_rows(2, 4);
    text_at_cell(2, 2,
                 format(version_1 ? "Retcode:%d Could not find \"%s\" with VID=0x%x PID=0x%x"
                                  : "%d Could not find \"%s\" with vid=0x%x pid=0x%x",
                        result, PRODUCT, SEARCH.vendor_id, SEARCH.product_id));
    if (fault == UsbScan::NONE)
        text_at_cell(2, 4,
                     version_1 ? "Is the USB2LPT device connected ?" : "Is the USB2LPT device connected?");
    else if (fault == UsbScan::LIBRARY)
        text_at_cell(2, 4, "USB-system failed");
    else if (refused)
        text_at_cell(2, 4, "USB permission denied");
    text_at_cell(2, 6, "Press R to retry. Any other key to skip.");
    return await_upper_key() == 'R';
}

// Ends only with a matching device or with the operator's refusal, which gives null. Each round
// scans afresh, so an adapter plugged in meanwhile can be found.
std::unique_ptr<UsbDevice> find_adapter(UsbBus& bus, LibusbVersion version) {
    for (int retries = 1;; ++retries) {
        UsbScan scan = bus.scan(SEARCH);
        for (auto& device : scan.devices)
            if (device->manufacturer == MANUFACTURER && device->product == PRODUCT)
                return std::move(device);
        if (!offer_retry(version, scan.fault))
            return nullptr;
        text_at_cell(2, 8, format("Retry count %d", retries));
    }
}

} // namespace

std::unique_ptr<ParallelPort> open_usb2lpt(int libusb_version) {
    // Checked before the cast, so that only the two known versions reach the loader.
    if (libusb_version != LIBUSB_VERSION_0 && libusb_version != LIBUSB_VERSION_1)
        return nullptr;
    const auto version = static_cast<LibusbVersion>(libusb_version);
    nvr_clear_screen();
    const auto bus = UsbBus::load(version, true);
    if (!bus) {
        nvrerr(ERR_NO_USB_LIBRARY);
        return nullptr;
    }
    auto device = find_adapter(*bus, version);
    // The search text goes away whether or not an adapter was found.
    nvr_clear_screen();
    nvr_refresh_screen();
    return device ? std::make_unique<Usb2Lpt>(std::move(device)) : nullptr;
}

} // namespace nivora
