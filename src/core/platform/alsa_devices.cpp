/*
 * Lists the ALSA devices of one direction and opens them by their place in that list. Listing,
 * opening and closing run under time limits, with results in shared storage so that late work
 * still has somewhere to write. The capability and format queries open a device through the same
 * path as a stream does, ask their question in the setup callback and release the device again.
 */
#include "core/base/format.h"
#include "core/base/scope_exit.h"
#include "core/platform/alsa_pcm.h"
#include "core/platform/library.h"
#include "core/platform/time_limit.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace nivora {
namespace {

constexpr double OPEN_TIME_LIMIT = 5.0;   // s; a sound server may have to wake a suspended card
constexpr double CLOSE_TIME_LIMIT = 0.25; // s

/// Plug-ins that ALSA lists as devices although they lead to none of their own.
constexpr std::array<std::string_view, 9> NOT_DEVICES{"null",  "lavrate",  "samplerate", "speexrate", "speex",
                                                      "upmix", "vdownmix", "a52",        "oss"};

// Capture and playback are separate streams in ALSA, even on one device.
snd_pcm_stream_t stream_of(WaveDirection direction) {
    return direction == WaveDirection::CAPTURE ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
}

// ALSA returns negated errno values, so -EBUSY becomes BUSY. Zero and positive results both count
// as success.
WaveError error_of(int alsa_result) {
    switch (-alsa_result) {
    case ENOENT:
    case ENODEV: return WaveError::BAD_DEVICE;
    case EBUSY:
    case EAGAIN: return WaveError::BUSY;
    case ENXIO:
    case ECONNREFUSED: return WaveError::NO_DRIVER;
    case ENOMEM: return WaveError::NO_MEMORY;
    case EINVAL: return WaveError::BAD_FORMAT;
    default: return alsa_result < 0 ? WaveError::OTHER : WaveError::NONE;
    }
}

void ignore_complaint(const char*, int, const char*, int, const char*, ...) {}

/// ALSA prints a complaint about every device it cannot open. The set-up screens say what matters.
void silence_alsa() {
    // The static local makes the call happen once, at the first use, however many threads arrive
    // together.
    [[maybe_unused]] static const int once = snd_lib_error_set_handler(ignore_complaint);
}

void ignore_message(const char*) {}

/// JACK, which the audio library tries first, tells the terminal that no JACK server runs.
void silence_jack() {
    using Reporter = void(const char*);
    // Static, so that the library is looked up once and the handle is kept until the program ends.
    static const SharedLibrary jack = SharedLibrary::load("libjack.so.0");
    for (const char* setter : {"jack_set_error_function", "jack_set_info_function"}) {
        void (*set_reporter)(Reporter*) = nullptr;
        if (jack.resolve(setter, set_reporter))
            set_reporter(ignore_message);
    }
}

// ALSA allocates the text and the caller must free it, which happens after the copy is made. A
// missing hint gives an empty string, and of a description with several lines only the first is
// kept.
std::string hint_text(const void* hint, const char* key) {
    char* value = snd_device_name_get_hint(hint, key);
    const ScopeExit release([value] { std::free(value); });
    const std::string text = value ? value : "";
    return text.substr(0, text.find('\n'));
}

void add_configured_devices(WaveDirection direction, std::vector<WaveDeviceInfo>& devices) {
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0)
        return;
    const ScopeExit release([hints] { snd_device_name_free_hint(hints); });
    // IOID names the one direction a device is limited to. It is absent for a device that does
    // both, and the empty text then matches neither word, so the device stays in.
    const std::string_view other_direction = direction == WaveDirection::CAPTURE ? "Output" : "Input";
    for (void** hint = hints; *hint; ++hint) {
        const std::string id = hint_text(*hint, "NAME");
        // Names such as "front:CARD=0" are views of a card, which add_card lists once for each of
        // its devices. "default" is skipped because it already heads the list.
        const bool view_of_a_card = id.find(':') != std::string::npos;
        if (id == "default" || view_of_a_card || std::ranges::count(NOT_DEVICES, id) > 0 ||
            hint_text(*hint, "IOID") == other_direction)
            continue;
        const std::string description = hint_text(*hint, "DESC");
        devices.push_back({id, description.empty() ? id : description});
    }
}

void add_card(WaveDirection direction, int card, std::vector<WaveDeviceInfo>& devices) {
    snd_ctl_t* control = nullptr;
    if (snd_ctl_open(&control, format("hw:%d", card).c_str(), 0) < 0)
        return;
    const ScopeExit release([control] { snd_ctl_close(control); });
    snd_ctl_card_info_t* card_info = nullptr;
    snd_pcm_info_t* info = nullptr;
    snd_ctl_card_info_alloca(&card_info);
    snd_pcm_info_alloca(&info);
    if (snd_ctl_card_info(control, card_info) < 0)
        return;
    snd_pcm_info_set_stream(info, stream_of(direction));
    // Starting from -1 asks for the first device, and ALSA sets -1 again after the last. The info
    // blocks are allocated outside the loop because alloca memory is only given back when the
    // function returns.
    for (int device = -1; snd_ctl_pcm_next_device(control, &device) == 0 && device >= 0;) {
        snd_pcm_info_set_device(info, device);
        // The query fails for a device that has no stream in the wanted direction, which keeps
        // playback-only devices out of the capture list.
        if (snd_ctl_pcm_info(control, info) == 0) // "plug" widens packed 24-bit samples
            devices.push_back(
                {format("plughw:%d,%d", card, device),
                 format("%s: %s", snd_ctl_card_info_get_name(card_info), snd_pcm_info_get_name(info))});
    }
}

// The order matters, because callers name a device by its index here: 0 is the system default,
// then come the configured devices, then the cards.
std::vector<WaveDeviceInfo> list_devices(WaveDirection direction) {
    std::vector<WaveDeviceInfo> devices{{"default", "System default"}};
    add_configured_devices(direction, devices);
    for (int card = -1; snd_card_next(&card) == 0 && card >= 0;)
        add_card(direction, card, devices);
    return devices;
}

// Builds the list anew to turn the number into an ALSA name, so a number means the same device
// only while the list stays the same.
OpenedPcm open_and_set_up(WaveDirection direction, int device, int channels, const PcmSetup& setup) {
    const auto devices = list_devices(direction);
    if (device < 0 || device >= std::ssize(devices))
        return {WaveError::BAD_DEVICE, nullptr};
    // Four channels must be the card's own, not copies of its two.
    const int mode = SND_PCM_NONBLOCK | (channels > 2 ? SND_PCM_NO_AUTO_CHANNELS : 0);
    snd_pcm_t* handle = nullptr;
    if (const int result = snd_pcm_open(&handle, devices[device].id.c_str(), stream_of(direction), mode);
        result < 0)
        return {error_of(result), nullptr};
    // Owns the handle from here on: if the setup fails, leaving the function closes the device.
    const Pcm pcm(handle, snd_pcm_close);
    const WaveError error = error_of(setup(handle));
    return {error, error == WaveError::NONE ? pcm : nullptr};
}

} // namespace

void quiet_sound_libraries() {
    silence_alsa();
    silence_jack();
}

OpenedPcm open_pcm(WaveDirection direction, int device, int channels, PcmSetup setup) {
    silence_alsa();
    // Shared with the task, which may finish after this function has given up. A device opened
    // that late is closed when the last owner of the result goes.
    const auto opened = std::make_shared<OpenedPcm>();
    const bool in_time = run_with_time_limit(
        OPEN_TIME_LIMIT, [=] { *opened = open_and_set_up(direction, device, channels, setup); });
    // Running out of time is reported as NO_DRIVER, like a refused connection to a sound server.
    return in_time ? std::move(*opened) : OpenedPcm{WaveError::NO_DRIVER, nullptr};
}

// Closing can block, so the reference is moved into the timed task and dropped there, not in the
// caller. If another copy of the pointer exists, the device closes only when that one goes too.
void release_pcm(Pcm pcm) {
    if (pcm)
        run_with_time_limit(CLOSE_TIME_LIMIT, [pcm = std::move(pcm)]() mutable { pcm.reset(); });
}

// Each step narrows what the one before left, so the full range must be loaded first, and the
// first refusal ends the chain. The configuration is not yet applied to the device; that is left
// to the caller.
int choose_format(snd_pcm_t* pcm, snd_pcm_hw_params_t* parameters, const WaveFormat& format) {
    // Any sample size other than one or two bytes is opened as 32-bit.
    const snd_pcm_format_t sample = format.sample_bytes == 1   ? SND_PCM_FORMAT_U8
                                    : format.sample_bytes == 2 ? SND_PCM_FORMAT_S16_LE
                                                               : SND_PCM_FORMAT_S32_LE;
    // Capture must run at a rate the hardware itself has, while playback may be converted. The
    // rate must match exactly either way, as the final 0 in set_rate asks.
    const bool may_resample = snd_pcm_stream(pcm) == SND_PCM_STREAM_PLAYBACK;
    const bool accepted = snd_pcm_hw_params_any(pcm, parameters) >= 0 &&
                          snd_pcm_hw_params_set_rate_resample(pcm, parameters, may_resample) >= 0 &&
                          snd_pcm_hw_params_set_access(pcm, parameters, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
                          snd_pcm_hw_params_set_format(pcm, parameters, sample) >= 0 &&
                          snd_pcm_hw_params_set_channels(pcm, parameters, format.channels) >= 0 &&
                          snd_pcm_hw_params_set_rate(pcm, parameters, format.rate, 0) >= 0;
    // Whichever step refused, the result is -EINVAL, which error_of turns into BAD_FORMAT.
    return accepted ? 0 : -EINVAL;
}

// An empty list means that time ran out, since a finished one holds at least the system default.
std::vector<WaveDeviceInfo> wave_devices(WaveDirection direction) {
    silence_alsa();
    const auto devices = std::make_shared<std::vector<WaveDeviceInfo>>();
    const bool in_time = run_with_time_limit(OPEN_TIME_LIMIT, [=] { *devices = list_devices(direction); });
    return in_time ? *devices : std::vector<WaveDeviceInfo>{};
}

WaveCapabilities wave_capabilities(WaveDirection direction, int device) {
    // Captured by value as a shared pointer, because the callback may still run after this
    // function has returned. It is read only when the open succeeded, and so after the callback
    // has finished.
    const auto found = std::make_shared<WaveCapabilities>();
    auto [error, pcm] = open_pcm(direction, device, 1, [found](snd_pcm_t* opened) {
        snd_pcm_hw_params_t* parameters = nullptr;
        snd_pcm_hw_params_alloca(&parameters);
        if (const int result = snd_pcm_hw_params_any(opened, parameters); result < 0)
            return result;
        *found = {WaveError::NONE, snd_pcm_hw_params_test_format(opened, parameters, SND_PCM_FORMAT_U8) == 0,
                  snd_pcm_hw_params_test_format(opened, parameters, SND_PCM_FORMAT_S16_LE) == 0};
        return 0;
    });
    release_pcm(std::move(pcm));
    return error == WaveError::NONE ? *found : WaveCapabilities{error};
}

// Success means the device opened and accepted every part of the format. More than two channels
// are checked against the card's own, since open_pcm then turns off automatic channel conversion.
WaveError query_wave_format(WaveDirection direction, int device, const WaveFormat& format) {
    auto [error, pcm] = open_pcm(direction, device, format.channels, [format](snd_pcm_t* opened) {
        snd_pcm_hw_params_t* parameters = nullptr;
        snd_pcm_hw_params_alloca(&parameters);
        return choose_format(opened, parameters, format);
    });
    release_pcm(std::move(pcm));
    return error;
}

} // namespace nivora
