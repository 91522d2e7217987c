/*
 * Steers an Afedri radio through HID reports. The set-up lets the user pick a unit and writes the
 * choice to a parameter file; opening reads that file, finds the unit by its ids and serial number
 * and sends it the frequency and gain held in fg. The library, the device handle, the settings and
 * the report length are shared under one mutex, which is recursive because opening calls the
 * closing and setting functions while it holds the lock. Commands are dropped while no device is
 * open.
 */
#include "hardware/afedri_usb/afedri_usb.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/fg.h"
#include "core/params/par_file.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/line_editors.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "hardware/afedri_usb/afedri_usb_reports.h"
#include "hardware/dispatch.h"
#include "hardware/usb/hidapi.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace nivora {
namespace {

constexpr int ERR_PAR_AFEDRIUSB_FAULTY = 1389;
constexpr int ERR_AFEDRIUSB_SERIAL_NOT_FOUND = 1390;
constexpr int ERR_AFEDRIUSB_NOT_OPENED = 1393;
constexpr int ERR_AFEDRIUSB_NOT_FOUND = 1394;
constexpr int ERR_PAR_AFEDRIUSB_NOT_WRITTEN = 384268;

constexpr const char* PAR_AFEDRIUSB = "par_afedriusb";
constexpr std::pair<int, int> afedriusb_ids[] = {
    {0x255D, 0x0002}, {0x255D, 0x0006}, {0x0483, 0x5932}, {0x255D, 0x0001}};
constexpr std::size_t MAX_LISTED_UNITS = 10;

/// The first 16 characters of a serial number, padded with blanks.
using PackedSerial = std::array<int, 4>;

struct Settings {
    int vendor_id = 0;
    int product_id = 0;
    PackedSerial serial{};
    int freq_adjust = 0; ///< ppb
    int vga_type = -1;
    int check = 0;

    // The lines point into this object, so reading through them fills it and writing through them
    // saves it. The object has to outlive the list.
    std::vector<Parameter> file_lines() {
        return {
            {"VID", &vendor_id},           {"PID", &product_id},    {"Serno1", &serial[0]},
            {"Serno2", &serial[1]},        {"Serno3", &serial[2]},  {"Serno4", &serial[3]},
            {"Freq adjust", &freq_adjust}, {"VGA type", &vga_type}, {"Check", &check, {.exactly = 40351}}};
    }
};

struct Unit {
    int vendor_id;
    int product_id;
    std::string path;
    std::string product;
    std::string serial;

    // Copies the characters into the integers byte for byte. A serial of AB12 fills the first
    // integer and leaves blanks in the other three, and the stored form has to be made the same
    // way to match.
    PackedSerial packed_serial() const {
        PackedSerial packed;
        std::memcpy(packed.data(), fit_text(serial, sizeof packed).data(), sizeof packed);
        return packed;
    }
};

std::recursive_mutex unit_mutex; ///< guards the next four
Settings settings;
std::unique_ptr<Hidapi> hid;
hid_device* afedriusb_device = nullptr;
// Either 7 or 5. It starts at 7 on opening, and the length that last worked is kept for later
// commands.
std::size_t afedriusb_report_len = 0;

// A null pointer gives an empty string, and anything outside printable ASCII becomes a question
// mark, so the result can go straight to the screen.
std::string device_text(const wchar_t* wide) {
    constexpr std::size_t LONGEST = 40;
    std::string text;
    for (; wide && *wide && text.size() < LONGEST; ++wide)
        text += *wide >= ' ' && *wide <= '~' ? static_cast<char>(*wide) : '?';
    return text;
}

std::vector<Unit> find_units(const Hidapi& library, int vendor_id, int product_id) {
    std::vector<Unit> units;
    // The list belongs to the library until hid_free_enumeration, so the loop copies its texts
    // into the units before the release.
    hid_device_info* const list = library.hid_enumerate(vendor_id, product_id);
    for (const hid_device_info* info = list; info; info = info->next)
        units.push_back({vendor_id, product_id, info->path ? info->path : "",
                         device_text(info->product_string), device_text(info->serial_number)});
    library.hid_free_enumeration(list);
    return units;
}

// The report is taken by value because the reply is read into the same buffer.
void afedriusb_command(AfedriUsbReport report) {
    if (!afedriusb_device)
        return;
    // Each failed write switches to the other length before the next try: 7, 5, 7, 5. After four
    // failures the length is back at what it was at the start.
    for (int attempt = 0;
         attempt < 4 && hid->hid_write(afedriusb_device, report.data(), afedriusb_report_len) < 0; ++attempt)
        afedriusb_report_len = afedriusb_report_len == 7 ? 5 : 7;
    // Takes the reply off the queue, waiting at most 100 ms. Its content is not looked at.
    hid->hid_read_timeout(afedriusb_device, report.data(), afedriusb_report_len, 100);
}

// Drains old reports until four reads in all have brought nothing, or 64 reads are done. The empty
// reads need not follow one another. A device must be open.
void afedriusb_flush() {
    AfedriUsbReport stale;
    for (int reads = 0, empty = 0; reads < 64 && empty < 4; ++reads)
        empty += hid->hid_read_timeout(afedriusb_device, stale.data(), stale.size(), 10) <= 0;
}

void report_open_failure(const Unit& unit) {
    nvr_clear_screen();
    text_at_cell(4, 8, format("ERROR: COULD NOT OPEN  %s", unit.path.c_str()));
    text_at_cell(6, 10, PRESS_ANY_KEY);
    await_key();
    nvrerr(ERR_AFEDRIUSB_NOT_OPENED);
}

/// Lists the units from `row` on and moves `row` past them.
std::vector<Unit> list_units(const Hidapi& library, int& row) {
    std::vector<Unit> units;
    for (const auto& [vendor_id, product_id] : afedriusb_ids) {
        for (const Unit& unit : find_units(library, vendor_id, product_id)) {
            if (units.size() == MAX_LISTED_UNITS)
                return units;
            // The number shown is the unit's index in the vector, as it is printed before the unit
            // is added; choose_unit uses the typed number directly as that index.
            text_at_cell(2, row, format("%2zu: Product %.21s", units.size(), unit.product.c_str()));
            text_at_cell(36, row, format("Type: %04x %04x", vendor_id, product_id));
            text_at_cell(53, row++, format("Serial: %s", unit.serial.c_str()));
            units.push_back(unit);
        }
    }
    return units;
}

// Loads the library just for the listing. The unit returned holds its own strings, so it remains
// valid after the library is released, and row tells the caller where to go on writing.
std::optional<Unit> choose_unit(int& row) {
    const auto library = load_library<Hidapi>();
    if (!library)
        return {};
    const std::vector<Unit> units = list_units(*library, row);
    ++row;
    if (units.empty()) {
        text_at_cell(5, row, "No Afedri device found on the USB system.");
        text_at_cell(5, row + 2, PRESS_ANY_KEY);
        await_key();
        return {};
    }
    text_at_cell(5, row,
                 units.size() == 1 ? "Unit autoselected." : "Select radio hardware by line number. =>");
    return units[units.size() == 1 ? 0 : enter_int(46, row, 2, 0, static_cast<int>(units.size()) - 1)];
}

} // namespace

void open_afedriusb() {
    const std::scoped_lock lock(unit_mutex);
    // An earlier device is closed before the settings are read anew, so an open handle never goes
    // with the settings of another unit. If a later step fails, the handle stays null.
    close_afedriusb();
    if (const auto lines = settings.file_lines();
        !read_par_file(PAR_AFEDRIUSB, lines) || !within_limits(lines))
        return nvrerr(ERR_PAR_AFEDRIUSB_FAULTY);
    hid = load_library<Hidapi>();
    if (!hid)
        return;
    const std::vector<Unit> units = find_units(*hid, settings.vendor_id, settings.product_id);
    // Compares the packed form of each unit's serial number with the one from the file. An empty
    // list and a list without a match give different errors.
    const auto unit = std::ranges::find(units, settings.serial, &Unit::packed_serial);
    if (unit == units.end())
        return nvrerr(units.empty() ? ERR_AFEDRIUSB_NOT_FOUND : ERR_AFEDRIUSB_SERIAL_NOT_FOUND);
    afedriusb_device = hid->hid_open_path(unit->path.c_str());
    if (!afedriusb_device)
        return report_open_failure(*unit);
    afedriusb_report_len = 7;
    // Old reports have to go before the first command, or the command would read one of them in
    // place of its reply.
    afedriusb_flush();
    set_afedriusb_frequency();
    set_afedriusb_gain();
}

void close_afedriusb() {
    const std::scoped_lock lock(unit_mutex);
    if (afedriusb_device) {
        afedriusb_flush();
        // The handle is closed and cleared while the library is still loaded; hid.reset() has to
        // come after, because hid_close belongs to that library.
        hid->hid_close(std::exchange(afedriusb_device, nullptr));
    }
    hid.reset();
}

void set_afedriusb_frequency() {
    const std::scoped_lock lock(unit_mutex);
    if (!afedriusb_device)
        return;
    // center_freq is in MHz. At 7.1 MHz and 1000 ppb the result is 7099992.9 Hz, 7099993 is sent,
    // and the error kept below is 0.1 Hz.
    const double hz = fg.center_freq * (1e9 - settings.freq_adjust) / 1000;
    const auto sent = saturate_round<std::uint32_t>(hz);
    hardware_freq_error = static_cast<float>(sent - hz);
    afedriusb_command(afedriusb_frequency_report(sent));
}

void set_afedriusb_gain() {
    const std::scoped_lock lock(unit_mutex);
    // fg takes the gain that the hardware can give, which may differ from the request, and does so
    // even with no device open. An unknown amplifier type leaves fg alone.
    if (const auto gain = afedriusb_gain(settings.vga_type, fg.gain)) {
        fg.gain = gain->gain_db;
        fg.gain_inc = gain->step_db;
        std::ranges::for_each(gain->reports, afedriusb_command);
    }
}

void afedriusb_setup() {
    nvr_clear_screen();
    text_at_cell(0, 2, "Use SDR_Control or SDR_Network_Control_Box from the maker", YELLOW);
    text_at_cell(0, 3, "under Windows to configure your hardware", YELLOW);
    int row = 7;
    const auto unit = choose_unit(row);
    if (!unit)
        return;
    // Fills the first three members by position, so their order in Settings matters here.
    Settings chosen{unit->vendor_id, unit->product_id, unit->packed_serial()};
    text_at_cell(0, row + 2, format("%d:  %s", VGA_AD8330, "AD8330"));
    text_at_cell(0, row + 3, format("%d:  %s", VGA_AD8369, "AD8369"));
    text_at_cell(5, row + 5, "Select VGA type by line number.");
    chosen.vga_type = enter_int(37, row + 5, 1, VGA_AD8330, VGA_AD8369);
    text_at_cell(5, row + 7, "LO frequency error in ppb =>");
    chosen.freq_adjust = enter_int(34, row + 7, 7, -500000, 500000);
    // When the program is ending, the entries are dropped and the parameter file keeps its
    // content.
    if (kill_all_flag)
        return;
    if (!write_par_file(PAR_AFEDRIUSB, chosen.file_lines()))
        return nvrerr(ERR_PAR_AFEDRIUSB_NOT_WRITTEN);
    // Opening at once tries out the new file and sends the current frequency and gain, so a fault
    // is reported during set-up.
    open_afedriusb();
    close_afedriusb();
}

} // namespace nivora
