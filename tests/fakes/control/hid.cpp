// hidapi, with a FunCube Dongle Pro+ and two Afedri units, the first of which has no strings.
#include "workbench.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <hidapi/hidapi.h>

struct hid_device_ {
    // Laid out as the command, a 1 and the four bytes of the value.
    std::array<unsigned char, 6> answer;
    std::array<unsigned char, 256> settings;
};

namespace {

hid_device funcube;
hid_device afedri;

void obey_funcube(int command, std::uint32_t value) {
    // Commands from 150 read back the setting whose number is 40 lower: after command 110 with
    // value 1, command 150 answers 1. Such reads are not logged.
    if (command >= 150) {
        value = funcube.settings[command - 40];
    } else {
        workbench::log("funcube %d %u", command, value);
        // One byte is kept, so a value above 255 is echoed in full in this answer but read back
        // later as its low byte.
        funcube.settings[command] = static_cast<unsigned char>(value);
    }
    funcube.answer = {static_cast<unsigned char>(command), 1};
    std::memcpy(&funcube.answer[2], &value, sizeof value);
}

} // namespace

hid_device* hid_open(unsigned short vendor, unsigned short product, const wchar_t*) {
    return vendor == 0x04D8 && product == 0xFB31 && !workbench::is_set("unplugged") ? &funcube : nullptr;
}

hid_device_info* hid_enumerate(unsigned short vendor, unsigned short product) {
    static char path[] = "second";
    static wchar_t serial[] = L"AFEDRI-0123456789-long";
    static wchar_t name[] = L"AFEDRI-SDR-Net";
    static hid_device_info second{.path = path, .serial_number = serial, .product_string = name};
    // The path and the strings stay null here, so whoever walks the list has to test them before
    // use and go on to the second.
    static hid_device_info first{.next = &second};
    return vendor == 0x255D && product == 0x0006 && !workbench::is_set("unplugged") ? &first : nullptr;
}

hid_device* hid_open_path(const char* path) {
    return std::strcmp(path, "second") == 0 ? &afedri : nullptr;
}

int hid_write(hid_device* device, const unsigned char* report, size_t length) {
    if (device == &funcube) {
        std::uint32_t value;
        std::memcpy(&value, report + 2, sizeof value);
        obey_funcube(report[1], value);
    } else if (length != (workbench::is_set("short_reports") ? 5 : 7)) {
        return -1;
    } else {
        workbench::log("afedri %d %d %d %d %d", report[0], report[1], report[2], report[3], report[4]);
    }
    return static_cast<int>(length);
}

int hid_read_timeout(hid_device* device, unsigned char* report, size_t, int milliseconds) {
    if (device != &funcube)
        return 0;
    if (workbench::is_set("silent")) {
        // The timeout is logged rather than waited for, and 0 tells the caller that nothing came
        // in that time.
        workbench::log("funcube waits %d", milliseconds);
        return 0;
    }
    // The answer stays in place, so a second read without a write in between returns it again.
    std::memcpy(report, funcube.answer.data(), funcube.answer.size());
    return static_cast<int>(funcube.answer.size());
}

// clang-format off
void hid_close(hid_device*) {}
void hid_free_enumeration(hid_device_info*) {}
int hid_exit() { return 0; }
