/*
 * Puts both generations of libusb behind one interface for finding devices by their ids and
 * sending them control requests. Loading picks the bus class, and a scan opens the matching
 * devices and notes the last fault met, so devices and a fault can come back together. Each device
 * shares ownership of its bus, which keeps the library loaded until the last device has closed its
 * handle. For the same reason a bus must itself be held by a shared pointer before it is scanned.
 */
#include "hardware/usb/usb_bus.h"

#include "core/base/scope_exit.h"
#include "core/platform/clock.h"

#include <array>
#include <cstdio>

namespace nivora {
namespace {

constexpr int ATTEMPTS = 6;
constexpr int LANGUAGE_US_ENGLISH = 0x0409;

class Bus1 final : public UsbBus, public std::enable_shared_from_this<Bus1> {
public:
    explicit Bus1(std::unique_ptr<Libusb1> library) : usb_(std::move(library)) {}
    ~Bus1() override {
        // Devices hold the bus, so their handles are closed by now. The context is null unless a
        // scan has initialised the library.
        if (context_ && usb_->libusb_exit)
            usb_->libusb_exit(context_);
    }

    UsbScan scan(const UsbSearch& search) override {
        // The first scan initialises the library and later ones reuse the context. A failure
        // leaves it null, so the next scan tries again.
        if (const int result = context_ ? 0 : usb_->libusb_init(&context_); result < 0) {
            context_ = nullptr;
            return library_failure("failed to init libusb rc=%i\n", result);
        }
        libusb_device** list = nullptr;
        const auto count = static_cast<int>(usb_->libusb_get_device_list(context_, &list));
        if (count < 0)
            return library_failure("failed to get device list rc=%i\n", count);
        // Runs on every return below. The 1 also drops the list's reference to each device; an
        // open handle keeps a reference of its own, so found devices outlast the list.
        const ScopeExit free_list([&] { usb_->libusb_free_device_list(list, 1); });

        UsbScan found;
        for (libusb_device* device : std::span(list, count)) {
            libusb_device_descriptor descriptor{};
            // Gives up the whole scan: devices already found are closed as `found` is destroyed.
            if (const int result = usb_->libusb_get_device_descriptor(device, &descriptor); result < 0)
                return library_failure("failed to get device descriptor rc=%i\n", result);
            if (descriptor.idVendor != search.vendor_id || descriptor.idProduct != search.product_id)
                continue;
            if (libusb_device_handle* handle = nullptr; usb_->libusb_open(device, &handle) == 0)
                found.devices.push_back(std::make_unique<Device>(shared_from_this(), handle, descriptor));
            else
                found.fault = UsbScan::OPEN;
        }
        return found;
    }

private:
    class Device final : public UsbDevice {
    public:
        Device(std::shared_ptr<Bus1> bus, libusb_device_handle* handle,
               const libusb_device_descriptor& descriptor)
            : bus_(std::move(bus)), handle_(handle) {
            // Reading the strings needs the open handle, and `text` needs `bus_`, so both are set
            // in the initialiser list.
            manufacturer = text(descriptor.iManufacturer);
            product = text(descriptor.iProduct);
            serial = text(descriptor.iSerialNumber);
        }
        // The body runs before `bus_` is released, so the library is still there for the closing
        // call.
        ~Device() override { bus_->usb_->libusb_close(handle_); }

        int control(const UsbRequest& request, std::span<std::uint8_t> data) override {
            return bus_->usb_->libusb_control_transfer(handle_, request.type, request.request, request.value,
                                                       0, data.data(), data.size(), request.timeout_ms);
        }

    private:
        // Index 0 means that the device has no such string. The result of the read is not
        // examined, so a string that cannot be read does not keep the device out of the scan,
        // unlike in Bus0.
        std::string text(std::uint8_t index) const {
            std::array<unsigned char, 256> buffer{};
            if (index != 0)
                bus_->usb_->libusb_get_string_descriptor_ascii(handle_, index, buffer.data(),
                                                               buffer.size() - 1);
            return reinterpret_cast<const char*>(buffer.data());
        }

        std::shared_ptr<Bus1> bus_;
        libusb_device_handle* handle_;
    };

    static UsbScan library_failure(const char* pattern, int result) {
        std::fprintf(stderr, pattern, result);
        return {.fault = UsbScan::LIBRARY};
    }

    std::unique_ptr<Libusb1> usb_;
    libusb_context* context_ = nullptr;
};

class Bus0 final : public UsbBus, public std::enable_shared_from_this<Bus0> {
public:
    explicit Bus0(std::unique_ptr<Libusb0> library) : usb_(std::move(library)) { usb_->usb_init(); }

    UsbScan scan(const UsbSearch& search) override {
        // The library's lists are refreshed on each scan, busses before the devices on them, so
        // that units plugged in since the last one are seen.
        usb_->usb_find_busses();
        usb_->usb_find_devices();
        UsbScan found;
        for (usb_bus* bus = usb_->usb_get_busses(); bus; bus = bus->next)
            for (struct usb_device* device = bus->devices; device; device = device->next)
                if (device->descriptor.idVendor == search.vendor_id &&
                    device->descriptor.idProduct == search.product_id)
                    open(*device, search.warnings, found);
        return found;
    }

private:
    class Device final : public UsbDevice {
    public:
        Device(std::shared_ptr<Bus0> bus, usb_dev_handle* handle) : bus_(std::move(bus)), handle_(handle) {}
        ~Device() override { bus_->usb_->usb_close(handle_); }

        int control(const UsbRequest& request, std::span<std::uint8_t> data) override {
            return bus_->usb_->usb_control_msg(handle_, request.type, request.request, request.value, 0,
                                               reinterpret_cast<char*>(data.data()),
                                               static_cast<int>(data.size()), request.timeout_ms);
        }

        // An empty warning drops the first line and its line break, leaving just the library's
        // message.
        void explain_failure() const override { bus_->warn(""); }

    private:
        std::shared_ptr<Bus0> bus_;
        usb_dev_handle* handle_;
    };

    void open(struct usb_device& entry, const UsbSearch::Warnings& warnings, UsbScan& found) {
        usb_dev_handle* const handle = usb_->usb_open(&entry);
        if (!handle) {
            // Must come before another library call, since `usb_strerror` describes the latest
            // error.
            warn(warnings.open);
            found.fault = UsbScan::OPEN;
            return;
        }
        // The device owns the handle from here on, so a string failure below closes it when
        // `device` goes out of scope.
        auto device = std::make_unique<Device>(shared_from_this(), handle);
        // Index 0 counts as success and leaves the text empty; a negative code prints the warning
        // and gives false.
        const auto read = [&](int index, std::string& text, const char* warning) {
            const bool ok =
                index == 0 || usb0_get_string(*usb_, handle, index, LANGUAGE_US_ENGLISH, text) >= 0;
            if (!ok)
                warn(warning);
            return ok;
        };
        // The first failure stops the reading, so one warning at most is printed. A null serial
        // warning means that the serial number is not read at all.
        if (read(entry.descriptor.iManufacturer, device->manufacturer, warnings.manufacturer) &&
            read(entry.descriptor.iProduct, device->product, warnings.product) &&
            (!warnings.serial || read(entry.descriptor.iSerialNumber, device->serial, warnings.serial)))
            found.devices.push_back(std::move(device));
        else
            found.fault = UsbScan::STRING;
    }

    void warn(const char* warning) const {
        std::fprintf(stderr, "%s%susb error message: %s\n", warning, *warning ? "\n" : "",
                     usb_->usb_strerror());
    }

    std::unique_ptr<Libusb0> usb_;
};

} // namespace

int UsbDevice::control_until(int expected, const UsbRequest& request, std::span<std::uint8_t> data,
                             int pause_microseconds) {
    // The first try is made without a pause. Expecting 2 and getting -7, 1, 2 takes three calls
    // and two pauses; if no try fits, the last result is returned, which may be a short count as
    // well as an error code.
    int result = control(request, data);
    for (int attempt = 1; attempt < ATTEMPTS && result != expected; ++attempt) {
        nvr_sleep(pause_microseconds);
        result = control(request, data);
    }
    return result;
}

// Any version other than LIBUSB_VERSION_1 takes the older library. `make_shared` provides the
// ownership that `shared_from_this` relies on during a scan.
std::shared_ptr<UsbBus> UsbBus::load(LibusbVersion version, bool report) {
    if (version == LIBUSB_VERSION_1) {
        auto library = load_libusb1_library(report);
        return library ? std::make_shared<Bus1>(std::move(library)) : nullptr;
    }
    auto library = load_libusb0_library(report);
    return library ? std::make_shared<Bus0>(std::move(library)) : nullptr;
}

} // namespace nivora
