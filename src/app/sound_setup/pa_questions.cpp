/*
 * Leads the operator through choosing Portaudio, its library file, a device and that device's
 * format. ask_use_portaudio settles whether a stream uses Portaudio and gets it started;
 * pa_select_device then probes the devices, lists those that answer, and stores the chosen number,
 * format and latency in ui. The library choice and the flags of the streams share ui.native_alsa
 * and are changed through set_sound_flag. Waiting loops watch kill_all_flag, and a stop is passed
 * up as false, null or -1.
 */
#include "app/sound_setup/questions.h"
#include "app/sound_setup/sound_setup.h"

#include "core/base/format.h"
#include "core/platform/library.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "streams/sound/portaudio.h"
#include "streams/sound/setup_log.h"
#include "transmitter/setup/tx_menu.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_PORTAUDIO_DEVICE_COUNT = 1166;
constexpr int HELP_PORTAUDIO_FOR_TX = 343;

constexpr int MOST_DEVICES_TESTED = 160;
constexpr int LARGEST_LATENCY_FACTOR = 20;
constexpr int NEWCOMER_LATENCY_FACTOR = 2;

/// An index into pa_dll_names, or -1.
int select_pa_dll() {
    Page page = Page::cleared(2, 2);
    page.say_lines({"Select what library file to use for Portaudio",
                    "Only high-lighted files are available on this system", ""});
    // Holds indices into pa_dll_names, not positions in this list, so the two differ when a file
    // in between does not load.
    std::vector<int> available;
    for (int index = 0; index < std::ssize(pa_dll_names); ++index) {
        // Loaded only to see whether it can be; the temporary handle is gone at the end of the
        // statement.
        const bool loads = static_cast<bool>(SharedLibrary::load(pa_dll_names[index]));
        page.say(format("%d  %s", index, pa_dll_names[index]), loads ? WHITE : DIM_GREY);
        if (loads)
            available.push_back(index);
    }
    page.skip();
    if (available.empty()) {
        page.say("No library for Portaudio found on this system");
        page.press_any_key();
        return -1;
    }
    if (available.size() == 1) {
        page.say(format("Only one alternative. %s autoselected", pa_dll_names[available[0]]));
        // No key is awaited on this path, so the line has to be brought to the screen here.
        nvr_refresh_screen();
        return available[0];
    }
    // ask_int has moved one row down; stepping back puts the repeated question on the same line.
    // With files 0 and 2 available, an answer of 1 is within the limits but is asked again.
    for (; !kill_all_flag; --page.row) {
        const int index =
            page.ask_int("Select library file by line number =>", 1, 0, pa_dll_names.size() - 1);
        if (std::ranges::count(available, index) > 0)
            return index;
    }
    return -1;
}

// Gives 0 for an error as well as for no devices, after telling the operator, so the caller only
// has to stop. A count of 200 is announced and cut to 160.
int count_devices_to_test() {
    const int count = pa_device_count();
    if (count < 0) {
        nvrerr(ERR_PORTAUDIO_DEVICE_COUNT);
        return 0;
    }
    setup_log(format("\nNumber of portaudio devices to be tested=%i\n", count));
    if (count > 0 && count <= MOST_DEVICES_TESTED)
        return count;
    Page page = Page::cleared(2);
    if (count == 0)
        page.say("No portaudio device detected for testing.");
    else
        page.say_lines({format("Too many portaudio devices %i Max is %d", count, MOST_DEVICES_TESTED),
                        "The list will be truncated.", "Disconnect/uninstall devices that you do not need."});
    page.press_any_key();
    return std::min(count, MOST_DEVICES_TESTED);
}

std::vector<PaDevice> list_usable_devices(Page& page, SoundRole role, int count) {
    // Headings and devices go through the same format, which keeps the columns in line; the first
    // column is cut at 41 characters.
    constexpr const char* COLUMNS = "%-41.41s %-9.9s %-13s  %-8s %s";
    page.say(format("LIST OF VALID PORTAUDIO DEVICES FOR %s :", stream_role_names[role]), YELLOW);
    page.say("This may take a very long time.", LIGHT_MAGENTA);
    page.say(format(COLUMNS, "", "", " SAMPLE RATE", "CHANNELS", "BYTES"));
    page.say(format(COLUMNS, "ID         NAME", "HOST-API", "   MIN/MAX", "MIN/MAX", "MIN/MAX"));
    page.say(
        format(COLUMNS, std::string(41, '-').c_str(), "--------", "-------------", "--------", "-------"));

    std::vector<PaDevice> devices;
    for (int number = 0; number < count && !kill_all_flag; ++number) {
        page.make_room();
        // Written without say, so that the row stays put and the device's own line can take the
        // place of this notice. The refresh shows it before the probe, which may take long.
        text_at_cell(0, page.row, format("--- Testing device %d ---", number));
        nvr_refresh_screen();
        // A device that gives no result is left out, so the numbers on the screen can have gaps.
        const auto device = pa_probe_device(number, role);
        clear_rows(page.row, page.row);
        if (!device)
            continue;
        page.say(format(COLUMNS, format("%03d  %s", number, device->name.c_str()).c_str(),
                        device->host_api.c_str(),
                        format("%6d/%6d", device->rates.min, device->rates.max).c_str(),
                        format("%2d/%2d", device->channels.min, device->channels.max).c_str(),
                        format("%i/%i", device->bytes.min, device->bytes.max).c_str()));
        devices.push_back(*device);
    }
    setup_log("\n\nEND TESTING PORTAUDIO DEVICES\n");
    page.skip();
    return devices;
}

// The result points into `devices`, which must outlive it and stay unchanged. Null means that the
// program is being stopped.
const PaDevice* ask_device(Page& page, SoundRole role, const std::vector<PaDevice>& devices, int count) {
    const std::string prompt =
        format("Select portaudio device ID for %s from list >", stream_role_names[role]);
    while (!kill_all_flag) {
        // The limits let through numbers that were tested but not listed; the search below turns
        // those down, and the question is put again on the same row. A slow device that is
        // declined leads to a new question further down.
        const int number = page.ask_int(prompt, 3, 0, count - 1);
        setup_log(format("\nUser selected %i\n", number));
        const auto device = std::ranges::find(devices, number, &PaDevice::number);
        if (device == devices.end())
            --page.row;
        else if (!device->slow || page.ask_yes_no("This is a very slow device. Really use it? (Y/N)"))
            return &*device;
    }
    return nullptr;
}

// Newcomers are spared the question for the two receive streams only; for transmit streams they
// are asked too.
int ask_latency_factor(Page& page, SoundRole role) {
    if (is_newcomer() && (role == RXAD || role == RXDA))
        return NEWCOMER_LATENCY_FACTOR;
    return page.ask_int(format("Latency Factor (1 to %d)", LARGEST_LATENCY_FACTOR), 2, 1,
                        LARGEST_LATENCY_FACTOR);
}

void ask_format(Page& page, SoundRole role, const PaDevice& device) {
    const int rate = page.ask_int("Sampling speed (Hz)>", 6, device.rates.min, device.rates.max);
    // 32 bits are offered only if the device goes up to 4 bytes; the answer in bits is divided by
    // 8, and 2 bytes are used otherwise.
    const int bytes = device.bytes.max == 4 ? page.ask_either("No of bits (16/32):", 16, 32) / 8 : 2;
    // The device's own minimum, but at most two: 1 gives 1, and 8 gives 2.
    const int fewest_channels = std::min(device.channels.min, 2);
    if (role == RXAD) {
        ui.rx_ad_speed = rate;
        // Replaces the whole mode, dropping old interface bits. It must come before
        // ask_radio_interface, which keeps the word length and adds the new interface.
        ui.rx_input_mode = bytes == 4 ? DWORD_INPUT : 0;
        ask_radio_interface(page, device.channels);
    } else if (role == TXAD) {
        ui.tx_ad_speed = rate;
        ui.tx_ad_bytes = bytes;
        ui.tx_ad_channels = fewest_channels;
    } else {
        ui.tx_da_speed = rate;
        ui.tx_da_bytes = bytes;
        ui.tx_da_channels = fewest_channels;
        // One channel was taken as the minimum, but the device can do more, so the operator gets
        // to choose the format.
        if (fewest_channels == 1 && device.channels.max > 1) {
            page = Page::cleared();
            select_tx_format(page.row);
        }
    }
}

} // namespace

void update_portaudio_or_explain() {
    if (update_portaudio())
        return;
    Page page = Page::cleared(5, 5);
    page.say_lines({"Portaudio is selected but can not start.", "Maybe a missing library file?",
                    "Try to re-select RX input"});
    page.press_any_key();
}

// True means that the matter is settled, with Portaudio or without; the answer itself is in the
// stream's flag. False means that no library was chosen or the program is stopping.
bool ask_use_portaudio(SoundRole role) {
    constexpr std::array<const char*, SOUND_ROLES> STREAMS{"rx input", "rx output", "tx output", "tx input"};
    const int help = role == TXDA || role == TXAD ? HELP_PORTAUDIO_FOR_TX : NO_HELP;
    while (!kill_all_flag) {
        // Cleared before each question, so that N leaves it off and a retry starts afresh.
        set_sound_flag(portaudio_bit(role), false);
        if (Page::cleared(5, 10).ask_yes_no(format("Use Portaudio for %s? (Y/N) =>", STREAMS[role]), help,
                                            "Press F1 or '!' for more info.")) {
            if (chosen_pa_dll() < 0) {
                // The index is stored one higher, so that 0 can mean no choice: file 2 is stored
                // as 3, and the -1 of a failed selection as 0. The field is emptied first because
                // setting only adds bits.
                set_sound_flag(PA_DLL_MASK, false);
                set_sound_flag((select_pa_dll() + 1) << PA_DLL_SHIFT, true);
            }
            if (chosen_pa_dll() < 0)
                return false;
            set_sound_flag(portaudio_bit(role), true);
        }
        if (update_portaudio())
            return !kill_all_flag;
        set_sound_flag(PA_DLL_MASK, false); // so that another file can be chosen
    }
    return false;
}

bool pa_select_device(SoundRole role) {
    setup_log(format("\nTESTING ALL PORTAUDIO DEVICES FOR %s\n", stream_role_names[role]));
    log_pa_version();
    const int count = count_devices_to_test();
    if (count == 0)
        return false;
    Page page = Page::cleared();
    const std::vector<PaDevice> devices = list_usable_devices(page, role, count);
    if (devices.empty()) {
        page.say("No valid portaudio device detected ");
        page.press_any_key();
        return false;
    }
    const PaDevice* device = ask_device(page, role, devices, count);
    if (!device)
        return false;

    // Nothing in ui is touched until a device has been chosen, so the returns above leave the old
    // settings alone.
    device_number_of(role) = device->number;
    // The receive output only has its ranges noted; its rate and word length are not asked for
    // here.
    if (role == RXDA)
        take_rx_output_ranges(device->rates, device->bytes, device->channels);
    else
        ask_format(page, role, *device);
    *std::array{&ui.rx_ad_latency, &ui.rx_da_latency, &ui.tx_da_latency, &ui.tx_ad_latency}[role] =
        ask_latency_factor(page, role);
    // After a stop the fields may hold lowest answers that nobody gave, so the selection does not
    // count.
    return !kill_all_flag;
}

// `row` is where the text begins and comes back as the row after it. Without a list of rates the
// operator types one; otherwise the line number is the index into `rates`.
int pa_select_rate(int device, SoundRole role, int& row) {
    Page page(row, 2);
    const std::vector<int> rates = pa_supported_rates(device, role);
    page.say("This is a portaudio device.");
    int rate = 0;
    if (rates.empty()) {
        rate = page.ask_int("Sampling speed (Hz)>", 6, 5000, 999999);
    } else {
        page.say("Select sampling rate by line number from list :");
        for (int line = 0; line < std::ssize(rates); ++line) {
            page.make_room();
            page.say(format("%2d -> %6d ", line, rates[line]));
        }
        rate = rates[page.ask_int("Enter line number >", 2, 0, static_cast<int>(rates.size()) - 1)];
    }
    row = page.row;
    return rate;
}

} // namespace nivora
