// Both generations of libusb, with a foreign device, an Si570 board and a USB2LPT adapter on the bus.
#include "workbench.h"

#include <array>
#include <atomic>
#include <cstring>
#include <libusb-1.0/libusb.h>
#include <mutex>
#include <string>
#include <usb.h>
#include <utility>

namespace {

// The address of an entry in boards serves as device and as handle in both libraries, so opening
// allocates nothing and board_at can cast the pointer back.
struct Board {
    std::uint16_t product_id;
    std::array<const char*, 4> strings; ///< by descriptor index
};

std::array boards{Board{0x05DC, {"", "somebody", "A programmer with the same ids", "1"}},
                  Board{0x05DC, {"", "somebody", "KT4WQX-I2C", "0123456789ABCDEFGH"}},
                  Board{0x06B3, {"", "korbwens#software", "USB2LPT low-speed adapter", ""}}};

std::atomic<int> live_contexts; ///< of libusb-1.0; its handles die with the last
std::atomic<int> control_register;

/// The PTT line logs its changes. Each bench (working directory) has a board of its own, whose line is in no
/// known state until it is first set, so that tests in one process do not inherit each other's.
void set_ptt(int transmit) {
    static std::mutex guard;
    static std::string bench;
    // Neither 0 nor 1, so the first set on a bench is logged whichever way it goes; setting 1, 1,
    // 0 logs 1 and 0.
    static int ptt = -1;
    const std::scoped_lock lock(guard);
    if (std::string here = workbench::folder(); here != bench) {
        bench = std::move(here);
        ptt = -1;
    }
    if (std::exchange(ptt, transmit) != transmit)
        workbench::log("ptt %d", transmit);
}

/// The units answer on pin 10 with the opposite of the data line.
int usb2lpt(int request, int value, unsigned char* data) {
    if (request == 0x01) {
        // Bit 0x08 of the last control byte comes back as bit 0x40, which lets a caller that
        // toggles the data line see the units respond.
        data[0] = control_register & 0x08 ? 0x40 : 0;
        return 1;
    }
    // The low byte of value picks the register and the high byte is its new content: 0x0A02 puts
    // 10 into register 2.
    workbench::log("register %d %d", value & 0xFF, value >> 8);
    if ((value & 0xFF) == 2) {
        control_register = value >> 8;
        // The line is active low: content 10 has bit 0x02 set and gives ptt 0, content 8 gives ptt
        // 1.
        set_ptt((control_register & 0x02) == 0);
    }
    return 0;
}

int si570(int type, int request, int value, unsigned char* data, int length) {
    if (type == 0x40 && request == 0x32 && value == 0x755 && length == 4) {
        std::uint32_t steps;
        std::memcpy(&steps, data, sizeof steps);
        // The number has 21 binary places after the point, 2097152 being 2 to the 21st, so
        // 14680064 is logged as 7.0000.
        workbench::log("lo %.4f", steps / 2097152.0);
    } else if (type == 0xC0 && request == 0x50 && length == 1) {
        // One request does two jobs: it sets the PTT from value and answers with the key, whose
        // bit 0x20 is cleared while it is down.
        set_ptt(value);
        data[0] = workbench::is_set("key_down") ? 0x02 : 0x22;
    } else if (type == 0xC0 && request == 0x00 && value == 0x0E00 && length == 2) {
        data[0] = 12;
        data[1] = 15;
    } else {
        return LIBUSB_ERROR_PIPE;
    }
    return length;
}

int control(const void* handle, int type, int request, int value, unsigned char* data, int length) {
    // While unplugged the glitch file is not touched, so a glitch made in the meantime strikes the
    // first control transfer after the device is back.
    if (workbench::is_set("unplugged") || workbench::glitch())
        return LIBUSB_ERROR_NO_DEVICE;
    return handle == &boards[2] ? usb2lpt(request, value, data) : si570(type, request, value, data, length);
}

// A template because the two libraries have descriptor types of their own with the same field
// names. The three string numbers are indices into Board::strings.
template <class Descriptor>
void describe(const Board& board, Descriptor& descriptor) {
    descriptor = {.idVendor = 0x16C0,
                  .idProduct = board.product_id,
                  .iManufacturer = 1,
                  .iProduct = 2,
                  .iSerialNumber = 3};
}

const Board& board_at(const void* pointer) {
    return *static_cast<const Board*>(pointer);
}

} // namespace

int libusb_init(libusb_context** context) {
    *context = reinterpret_cast<libusb_context*>(&boards);
    ++live_contexts;
    return 0;
}

void libusb_exit(libusb_context*) {
    --live_contexts;
}

ssize_t libusb_get_device_list(libusb_context*, libusb_device*** list) {
    *list = new libusb_device*[boards.size()];
    for (std::size_t i = 0; i < boards.size(); ++i)
        (*list)[i] = reinterpret_cast<libusb_device*>(&boards[i]);
    // The array exists even when nothing is plugged in, so the caller has to free it after a count
    // of 0 too.
    return workbench::is_set("unplugged") ? 0 : boards.size();
}

void libusb_free_device_list(libusb_device** list, int) {
    delete[] list;
}

int libusb_get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor) {
    describe(board_at(device), *descriptor);
    return 0;
}

int libusb_open(libusb_device* device, libusb_device_handle** handle) {
    *handle = reinterpret_cast<libusb_device_handle*>(device);
    return 0;
}

int libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index, unsigned char* text,
                                       int room) {
    return std::snprintf(reinterpret_cast<char*>(text), room, "%s", board_at(handle).strings[index]);
}

int libusb_control_transfer(libusb_device_handle* handle, uint8_t type, uint8_t request, uint16_t value,
                            uint16_t, unsigned char* data, uint16_t length, unsigned) {
    // The older interface reaches control without this check, as its handles do not depend on a
    // context.
    if (live_contexts == 0) {
        workbench::log("transfer after libusb_exit");
        return LIBUSB_ERROR_NO_DEVICE;
    }
    return control(handle, type, request, value, data, length);
}

usb_bus* usb_get_busses() {
    static std::array<struct usb_device, boards.size()> devices;
    static usb_bus bus;
    for (std::size_t i = 0; i < boards.size(); ++i) {
        describe(boards[i], devices[i].descriptor);
        // usb_open returns this pointer as the handle, by which control later recognises the
        // adapter.
        devices[i].dev = &boards[i];
        devices[i].next = i + 1 < boards.size() ? &devices[i + 1] : nullptr;
    }
    bus.devices = workbench::is_set("unplugged") ? nullptr : devices.data();
    return &bus;
}

usb_dev_handle* usb_open(struct usb_device* device) {
    return static_cast<usb_dev_handle*>(device->dev);
}

int usb_control_msg(usb_dev_handle* handle, int type, int request, int value, int, char* data, int length,
                    int) {
    // String descriptors are answered here and do not pass through control, so reading them
    // neither uses up a glitch nor fails when unplugged.
    if (type != USB_ENDPOINT_IN || request != USB_REQ_GET_DESCRIPTOR)
        return control(handle, type, request, value, reinterpret_cast<unsigned char*>(data), length);
    // The first two bytes are kept for length and type, which are filled in last; the letters
    // follow as 16-bit units, low byte first. The serial "1" thus gives 4, 3, '1', 0.
    int size = 2;
    for (const char* letter = board_at(handle).strings[value & 0xFF]; *letter; ++letter) {
        data[size++] = *letter;
        data[size++] = 0;
    }
    data[0] = static_cast<char>(size);
    data[1] = USB_DT_STRING;
    return size;
}

char* usb_strerror() {
    static char text[] = "no such device";
    return text;
}

// clang-format off
void usb_init() {}
int usb_find_busses() { return 0; }
int usb_find_devices() { return 0; }
int usb_close(usb_dev_handle*) { return 0; }
void libusb_close(libusb_device_handle*) {}
libusb_transfer* libusb_alloc_transfer(int) { return nullptr; }
int libusb_submit_transfer(libusb_transfer*) { return LIBUSB_ERROR_NOT_SUPPORTED; }
int libusb_cancel_transfer(libusb_transfer*) { return LIBUSB_ERROR_NOT_SUPPORTED; }
void libusb_free_transfer(libusb_transfer*) {}
int libusb_handle_events_timeout(libusb_context*, timeval*) { return 0; }
