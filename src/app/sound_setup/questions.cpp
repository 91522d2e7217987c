/*
 * Holds the questions and device reports that the sound set-up screens share, and the helpers that
 * map a stream's role to its fields in ui. show_sound_device checks a stored device through
 * Portaudio or the native interface and marks it as undefined when it is gone, while a device that
 * is merely busy is kept. ask_radio_interface turns one table entry into the input mode and
 * channel counts. Reports go to the screen and to the set-up log.
 */
#include "app/sound_setup/questions.h"

#include "core/base/format.h"
#include "core/params/device_codes.h"
#include "core/threads/kill.h"
#include "hardware/receivers/catalogue.h"
#include "streams/sound/rx_input.h"

namespace nivora {
namespace {

constexpr int HELP_RADIO_INTERFACE = 89;
constexpr int HELP_RADIO_INTERFACE_NEWCOMER = 109;

// What one choice puts into ui: the bits for the input mode, the RF channels, and the audio
// channels the device must deliver for them.
struct RadioInterface {
    const char* text;
    int mode_bits;
    int rf_channels;
    int ad_channels;
};

// The order fixes the keys, since key '1' stands for the first entry. I/Q data takes two audio
// channels for each RF channel.
constexpr std::array<RadioInterface, 4> RADIO_INTERFACES{{
    {"One RF, one audio channel (normal audio)", 0, 1, 1},
    {"One RF, two audio channels (direct conversion)", IQ_DATA, 1, 2},
    {"Two RF, two audio channels (normal audio, adaptive polarization)", TWO_RF_CHANNELS, 2, 2},
    {"Two RF, four audio channels (direct conversion, adaptive polarization)", TWO_RF_CHANNELS | IQ_DATA, 2,
     4},
}};

std::optional<char> offer_radio_interfaces(Page& page, IntRange channels) {
    std::string keys;
    page.skip();
    for (int n = 0; n < std::ssize(RADIO_INTERFACES); ++n) {
        const RadioInterface& option = RADIO_INTERFACES[n];
        // Leaves out what the device cannot deliver. A device with exactly two channels gets
        // options 2 and 3, one with 1 to 2 channels gets 1, 2 and 3.
        if (option.ad_channels > channels.max || (option.ad_channels == 1 && channels.min > 1))
            continue;
        page.make_room();
        page.say(format("%d: %s", n + 1, option.text));
        // Options keep their table number even if earlier ones are left out, so the key leads
        // straight back to the entry.
        keys += static_cast<char>('1' + n);
    }
    return page.ask_key("Select radio interface>", keys,
                        is_newcomer() ? HELP_RADIO_INTERFACE_NEWCOMER : HELP_RADIO_INTERFACE,
                        "F1 for help/info");
}

bool show_portaudio_device(Page& page, SoundRole role) {
    const int number = device_number_of(role);
    const auto device = pa_probe_device(number, role);
    // Asked only when the probe failed. A busy device counts as valid, which keeps its number in
    // ui, but its output ranges are not refreshed.
    if (!device && pa_device_busy(number, role)) {
        page.record(
            format("PORTAUDIO device number %d : BUSY now: another program may hold it; kept", number),
            YELLOW);
        return true;
    }
    if (!device) {
        page.record(format("PORTAUDIO device number %d : INVALID DEVICE ", number), LIGHT_RED);
        return false;
    }
    page.record(format("SOUNDCARD device   = %s ", device->name.c_str()), LIGHT_GREEN);
    page.record(format("device number      = %d", number));
    page.record(format("hostapi            = Portaudio (%s)", device->host_api.c_str()));
    if (role == RXDA)
        take_rx_output_ranges(device->rates, device->bytes, device->channels);
    return true;
}

/// A device that is listed and has a driver is still there when it cannot be opened just now: another
/// program may hold it.
bool device_is_gone(WaveError error) {
    // Other errors count as temporary, and the caller keeps the device with a warning.
    return error == WaveError::BAD_DEVICE || error == WaveError::NO_DRIVER;
}

bool show_wave_devices(Page& page, SoundRole role, const WaveDeviceQuery& query) {
    const WaveDirection direction = is_input(role) ? WaveDirection::CAPTURE : WaveDirection::PLAYBACK;
    const auto devices = query.devices(direction);
    // The receive input may be spread over several cards; the other streams have one. The first
    // card that is gone makes the whole input invalid.
    const std::vector<int> numbers = role == RXAD ? rx_card_numbers() : std::vector{device_number_of(role)};
    const bool single = numbers.size() == 1;
    for (int n = 0; n < std::ssize(numbers); ++n) {
        const int number = numbers[n];
        // A number outside the list is never passed on to the query, and it leaves the loop before
        // devices[number] is read.
        const WaveError error = number < 0 || number >= std::ssize(devices)
                                    ? WaveError::BAD_DEVICE
                                    : query.capabilities(direction, number).error;
        if (device_is_gone(error)) {
            page.record(format("SOUNDCARD device number %d : INVALID DEVICE ", number), LIGHT_RED);
            return false;
        }
        // Several cards are labelled from '1' upwards, a single one with a blank.
        page.record(format("SOUNDCARD device %c = %s ", single ? ' ' : '1' + n, devices[number].name.c_str()),
                    LIGHT_GREEN);
        page.record(format("device number      = %d%s", number, single ? ", native ALSA" : ""));
        if (error != WaveError::NONE)
            page.record(format("                     %s now: another program may hold it; kept",
                               error == WaveError::BUSY ? "BUSY" : wave_error_text(error)),
                        YELLOW);
    }
    return true;
}

} // namespace

// Switching on only adds bits. A field of several bits, such as the library choice, has to be
// cleared first or old and new values mix.
void set_sound_flag(int bits, bool on) {
    ui.native_alsa = on ? ui.native_alsa | bits : ui.native_alsa & ~bits;
}

// Gives a reference, so callers can assign through it. The order of the array must match the
// values of SoundRole.
int& device_number_of(SoundRole role) {
    return *std::array{&ui.rx_ad_device_no, &ui.rx_da_device_no, &ui.tx_da_device_no,
                       &ui.tx_ad_device_no}[role];
}

void take_rx_output_ranges(IntRange rates, IntRange bytes, IntRange channels) {
    ui.rx_min_da_speed = rates.min;
    ui.rx_max_da_speed = rates.max;
    ui.rx_min_da_bytes = bytes.min;
    ui.rx_max_da_bytes = bytes.max;
    ui.rx_min_da_channels = channels.min;
    ui.rx_max_da_channels = channels.max;
}

void ask_radio_interface(Page& page, IntRange channels) {
    std::optional<char> key;
    while (!key && !kill_all_flag)
        key = offer_radio_interfaces(page, channels);
    // Key '3' selects index 2; a stop without an answer takes the first entry.
    const RadioInterface& chosen = RADIO_INTERFACES[key.value_or('1') - '1'];
    // Only the word length survives from the old mode, so it must have been set before this.
    ui.rx_input_mode = (ui.rx_input_mode & DWORD_INPUT) | chosen.mode_bits;
    ui.rx_rf_channels = chosen.rf_channels;
    ui.rx_ad_channels = chosen.ad_channels;
    // An exact comparison, not a test of the bit: I/Q data with two RF channels does not get this
    // question and leaves sample_shift as it was.
    if (chosen.mode_bits == IQ_DATA)
        ui.sample_shift =
            page.ask_int("Number of points to time shift between I and Q? (-4 to +4)", 2, -4, 4);
}

// The page is a copy, so the caller's row and column do not move. The line number is the hardware
// code itself, and `count` must not exceed the entries of control_hardware.
int ask_control_hardware(Page page, std::string_view title, int count) {
    page.say(title);
    page.skip();
    page.column = 5;
    for (int code = 0; code < count; ++code)
        page.say(format("%d   %s", code, control_hardware()[code].name));
    page.skip();
    return page.ask_int("Select by line number=>", 2, 0, count - 1);
}

bool show_sound_device(Page& page, SoundRole role, const WaveDeviceQuery& query) {
    const bool valid =
        uses_portaudio(role) ? show_portaudio_device(page, role) : show_wave_devices(page, role, query);
    // Clears only this role's number; the other settings of the stream stay as they were.
    if (!valid)
        device_number_of(role) = DEV_NOT_DEFINED;
    return valid;
}

} // namespace nivora
