/*
 * Finds Si570 boards on the USB bus and turns what the program wants from them into control
 * transfers. The ids are shared with other devices, so both searches scan by id and then compare
 * the manufacturer and product strings. A device that fits is moved into an Si570Board, which owns
 * it from then on. A failed transfer shows only in a method's result, so the caller has to decide
 * whether to try again or close the board.
 */
#include "hardware/si570/si570_board.h"

#include "core/base/format.h"
#include "core/base/little_endian.h"
#include "core/base/saturate.h"

#include <cstdio>

namespace nivora {
namespace {

// Many other devices share these ids, so only the strings tell a board.
constexpr int VENDOR_ID = 0x16C0;
constexpr int PRODUCT_ID = 0x05DC;

// The warnings stand in the order open, manufacturer, product, serial number.
constexpr UsbSearch SEARCH{VENDOR_ID,
                           PRODUCT_ID,
                           {"si570: Warning: cannot open Si570-USB device:",
                            "si570: Warning: cannot query manufacturer for Si570-USB device:",
                            "si570: Warning: cannot query product for Si570-USB device: ",
                            "si570: Warning: cannot query serial number for Si570-USB device: "}};
// The same ids with other warnings, so the console tells which of the two searches had trouble.
constexpr UsbSearch LISTING{VENDOR_ID,
                            PRODUCT_ID,
                            {"si570: ListDevices, Warning, cannot open USB device.",
                             "si570: ListDevices, Warning, cannot query manufacturer for device.",
                             "si570: ListDevices, Warning, cannot query product for device.",
                             "si570: ListDevices, Warning, cannot query serial number for device."}};

constexpr int TIMEOUT_MS = 500;
constexpr UsbRequest READ_VERSION{UsbRequest::VENDOR_IN, 0x00, 0x0E00, TIMEOUT_MS};
constexpr UsbRequest READ_SVN{UsbRequest::VENDOR_IN, 0xAB, 0, 100};
constexpr int SET_FREQUENCY = 0x32;
constexpr int SET_PTT_AND_READ_KEY = 0x50;

constexpr int SI570_I2C_ADDRESS = 0x755; ///< 0x700 and the chip's address on the board
// The board takes the frequency in steps of 2^-21 MHz, about 0.48 Hz: 14.1 MHz is sent as
// 29569843. The 32 bits reach to just under 2048 MHz.
constexpr double STEPS_PER_MHZ = 1 << 21;
constexpr std::uint8_t KEYS_UP = 0x22;

/// The manufacturer strings of two families are build settings. While one is empty the product decides alone.
bool has_firmware(const UsbDevice& device, int firmware, LibusbVersion version) {
    const auto made_by = [&](std::string_view name) { return name.empty() || device.manufacturer == name; };
    switch (firmware) {
    case FIRMWARE_FIFI:
        // With this library the manufacturer is enough, but only when a name is built in. With an
        // empty one `made_by` would accept every device that has these ids, so the product must
        // then match as well.
        if (version == LIBUSB_VERSION_0 && !std::string_view(NIVORA_FIFI_MANUFACTURER).empty())
            return made_by(NIVORA_FIFI_MANUFACTURER) || made_by("O28");
        return (made_by(NIVORA_FIFI_MANUFACTURER) || made_by("028")) && device.product == "FiFi-SDR";
    case FIRMWARE_WIDGET: return made_by("SDR-Widget") && device.product == "Yoyodyne SDR-Widget";
    // Any firmware number not named above also ends up here.
    default: return made_by(NIVORA_KT4WQX_MANUFACTURER) && device.product == "KT4WQX-I2C";
    }
}

} // namespace

bool Si570Board::set_frequency(double lo_mhz) {
    std::array<std::uint8_t, 4> data{};
    put_le<std::uint32_t>(data, 0, saturate_round<std::uint32_t>(lo_mhz * STEPS_PER_MHZ));
    const int address = firmware_ == FIRMWARE_FIFI ? 0 : SI570_I2C_ADDRESS;
    const int result =
        device_->control_until(4, {UsbRequest::VENDOR_OUT, SET_FREQUENCY, address, TIMEOUT_MS}, data, 500);
    // Only a transfer of all four bytes counts; a shorter one is reported as a failure too.
    if (result != 4) {
        std::fprintf(stderr, "si570: Error when setting frequency, returncode=%i\n", result);
        device_->explain_failure();
    }
    return result == 4;
}

// One transfer does both jobs. A caller that only wants the key must therefore pass the PTT state
// that is to stay in force.
std::optional<bool> Si570Board::exchange_ptt(bool transmit) {
    // Preset to "up", so that a transfer that succeeds without bringing a byte does not look like
    // a pressed key.
    std::array keys{KEYS_UP};
    if (device_->control({UsbRequest::VENDOR_IN, SET_PTT_AND_READ_KEY, transmit, TIMEOUT_MS}, keys) < 0)
        return {};
    return keys[0] != KEYS_UP;
}

std::string Si570Board::firmware_version() {
    std::array<std::uint8_t, 2> version{};
    // The minor number comes first: the bytes 4 and 15 read as "15.4". Anything but two bytes
    // gives "0.0".
    return device_->control(READ_VERSION, version) == 2 ? format("%d.%d", version[1], version[0]) : "0.0";
}

std::optional<int> Si570Board::svn_number() {
    std::array<std::uint8_t, 4> number{};
    if (device_->control(READ_SVN, number) < 0)
        return {};
    return get_le<std::int32_t>(number, 0);
}

// Anything but 1 means the older library, including the -1 of a choice not yet made.
LibusbVersion si570_libusb_version(const Si570Parameters& parameters) {
    return parameters.libusb_version == 1 ? LIBUSB_VERSION_1 : LIBUSB_VERSION_0;
}

std::optional<Si570Board> find_si570(UsbBus& bus, const Si570Parameters& parameters) {
    const int firmware = parameters.rx.firmware;
    const LibusbVersion version = si570_libusb_version(parameters);
    // For this pair a stored serial number is ignored, and the first board with fitting strings is
    // taken.
    const bool any_serial = firmware == FIRMWARE_FIFI && version == LIBUSB_VERSION_0;
    for (auto& device : bus.scan(SEARCH).devices)
        if (has_firmware(*device, firmware, version) &&
            (any_serial || parameters.accepts_serial(device->serial)))
            return Si570Board(std::move(device), firmware);
    return {};
}

Si570List list_si570(UsbBus& bus, const Si570Parameters& parameters) {
    const LibusbVersion version = si570_libusb_version(parameters);
    // The fault is kept beside the boards, so that the caller can tell an empty bus from a failed
    // scan.
    UsbScan scan = bus.scan(LISTING);
    Si570List list{.fault = scan.fault};
    for (auto& device : scan.devices)
        for (const int firmware : {FIRMWARE_KT4WQX, FIRMWARE_WIDGET})
            if (device && (version == LIBUSB_VERSION_1 || firmware == parameters.rx.firmware) &&
                has_firmware(*device, firmware, version))
                list.boards.emplace_back(std::move(device), firmware);
    return list;
}

} // namespace nivora
