/*
 * Finds out what a PortAudio device can do by asking the library about formats, without opening a
 * stream here. pa_probe_device asks for the rates first, then for sample sizes and channels at the
 * highest rate found, and gives up at the first step that fails. DeviceTest puts the questions for
 * one device and direction. It only refers to the library, so the functions hold their share from
 * started_portaudio for as long as the test lives.
 */
#include "streams/sound/pa_devices.h"

#include "core/base/format.h"
#include "streams/sound/pa_library.h"
#include "streams/sound/setup_log.h"

#include <algorithm>

namespace nivora {
namespace {

// Must stay in rising order: rates() takes the first accepted rate as the minimum and the last as
// the maximum.
constexpr std::array pa_standard_rates{8000,  9600,  11025, 12000, 16000, 22050, 24000,
                                       32000, 44100, 48000, 88200, 96000, 192000};

constexpr std::array<std::string_view, 2> FAST_HOST_APIS{"ALSA", "JACK"};

/// One direction of one device, and the questions that can be put to it.
class DeviceTest {
public:
    DeviceTest(const PortAudio& pa, int number, SoundRole role)
        : pa_(pa), info_(pa.Pa_GetDeviceInfo(number)), number_(number), role_(role) {}

    // Gives 0 for a device number that PortAudio does not know. Callers must see a positive count
    // before they use info() or rates(), which dereference info_.
    int max_channels() const {
        return !info_ ? 0 : is_input(role_) ? info_->maxInputChannels : info_->maxOutputChannels;
    }
    const PaDeviceInfo& info() const { return *info_; }

    PaError ask(int rate, PaSampleFormat sample = paInt16) const { return ask(rate, sample, max_channels()); }

    /// Nothing when the device turns out to be absent or busy.
    std::optional<IntRange> rates() const {
        IntRange found;
        for (int n = 0; n < std::ssize(pa_standard_rates); ++n) {
            const int rate = pa_standard_rates[n];
            const PaError answer = ask(rate);
            setup_log(
                format("\nTesting %d %f  err=%d  %s", n, 1.0 * rate, answer, pa_.Pa_GetErrorText(answer)));
            if (answer == paInvalidDevice || answer == paDeviceUnavailable)
                return std::nullopt;
            // Only the ends are kept, not gaps. If 44100, 48000 and 192000 are accepted and 96000
            // is not, the range is still 44100 to 192000.
            if (answer == paFormatIsSupported)
                found = {found.min == 0 ? rate : found.min, rate};
        }
        // When no standard rate is accepted, the device's default rate serves as both ends.
        const int usual = static_cast<int>(info_->defaultSampleRate);
        return found.min != 0 ? found : IntRange{usual, usual};
    }

    IntRange bytes(int rate) const {
        // 16 bits are taken for granted here, since rates() asked with paInt16. A device that also
        // takes 32 bits but not 8 gives 2 to 4.
        const IntRange found{ask(rate, paUInt8) == paFormatIsSupported ? 1 : 2,
                             ask(rate, paInt32) == paFormatIsSupported ? 4 : 2};
        setup_log(format("\nminBytes=%i\nmaxBytes=%i", found.min, found.max));
        return found;
    }

    std::optional<IntRange> channels(int rate) const {
        const char* direction = is_input(role_) ? "Input" : "Output";
        PaError answer = paInvalidChannelCount;
        // Counts up to the smallest number accepted at this rate. A device with 8 channels that
        // refuses 1 and takes 2 gives 2 to 8; the upper end is the device's own figure.
        for (int count = 1; count <= max_channels(); ++count) {
            answer = ask(rate, paInt16, count);
            if (answer == paFormatIsSupported) {
                setup_log(format("\nmin%sChannels=%i\nmax%sChannels=%i\n\n", direction, count, direction,
                                 max_channels()));
                return IntRange{count, max_channels()};
            }
        }
        setup_log(format("\nmin%sChannels=%i samplerate=%6.0f err=%d  %s", direction, max_channels(),
                         1.0 * rate, answer, pa_.Pa_GetErrorText(answer)));
        return std::nullopt;
    }

private:
    PaError ask(int rate, PaSampleFormat sample, int channels) const {
        return pa_.test_format(role_, {number_, channels, sample, 0, nullptr}, rate);
    }

    const PortAudio& pa_;
    const PaDeviceInfo* info_;
    int number_;
    SoundRole role_;
};

// Names are compared by their beginning, so "JACK Audio Connection Kit" counts as fast. An empty
// name, used when the host API is unknown, counts as slow.
bool is_slow(std::string_view host_api) {
    return std::ranges::none_of(FAST_HOST_APIS, [&](auto fast) { return host_api.starts_with(fast); });
}

/// The receiver plays at most two channels of 16 bits.
void limit_to_rx_output(PaDevice& device) {
    // 2 to 4 bytes become 2 to 2, and 1 to 8 channels become 1 to 2.
    device.bytes.max = std::min(device.bytes.max, 2);
    device.channels = {std::min(device.channels.min, 2), std::min(device.channels.max, 2)};
}

} // namespace

int pa_device_count() {
    const auto pa = started_portaudio();
    // paNotInitialized is negative, like the error codes of Pa_GetDeviceCount, so callers need one
    // test.
    return pa ? pa->Pa_GetDeviceCount() : paNotInitialized;
}

void log_pa_version() {
    const auto pa = started_portaudio();
    // PortAudio loads these two entries as optional, so either pointer may be null.
    if (pa && pa->Pa_GetVersion && pa->Pa_GetVersionText)
        setup_log(format("\nPortAudio ver %d \n%s\n", pa->Pa_GetVersion(), pa->Pa_GetVersionText()));
    else
        setup_log("\nOld PortAudio no support for version info\n");
}

std::optional<PaDevice> pa_probe_device(int number, SoundRole role) {
    const auto pa = started_portaudio();
    if (!pa)
        return std::nullopt;
    const DeviceTest test(*pa, number, role);
    if (test.max_channels() < 1)
        return std::nullopt;

    const PaDeviceInfo& info = test.info();
    const PaHostApiInfo* host = pa->Pa_GetHostApiInfo(info.hostApi);
    PaDevice device;
    device.number = number;
    device.name = info.name;
    device.host_api = host ? host->name : "";
    device.slow = is_slow(device.host_api);
    setup_log(format("\n\nTESTING PORTAUDIO DEVICE %i FOR %s\n", number, stream_role_names[role]));
    setup_log(format("\nid=%d device=%s hostapi=%s max_input_chan=%d max_output_chan=%d", number, info.name,
                     device.host_api.c_str(), info.maxInputChannels, info.maxOutputChannels));
    // Comes before the format questions, so a slow device is not queried for users who would not
    // be offered it.
    if (device.slow && !is_expert())
        return std::nullopt;

    const auto rates = test.rates();
    if (!rates)
        return std::nullopt;
    device.rates = *rates;
    device.bytes = test.bytes(rates->max);
    const auto channels = test.channels(rates->max);
    if (!channels)
        return std::nullopt;
    device.channels = *channels;
    if (role == RXDA)
        limit_to_rx_output(device);
    return device;
}

bool pa_device_busy(int number, SoundRole role) {
    const auto pa = started_portaudio();
    if (!pa)
        return false;
    const DeviceTest test(*pa, number, role);
    // The channel count must be tested first, because info() has nothing to refer to for an
    // unknown number.
    return test.max_channels() > 0 &&
           test.ask(static_cast<int>(test.info().defaultSampleRate)) == paDeviceUnavailable;
}

std::vector<int> pa_supported_rates(int number, SoundRole role) {
    std::vector<int> rates;
    if (const auto pa = started_portaudio()) {
        const DeviceTest test(*pa, number, role);
        // The result is empty when the library is not started or the device has no channels in
        // this direction.
        std::ranges::copy_if(pa_standard_rates, std::back_inserter(rates), [&](int rate) {
            return test.max_channels() > 0 && test.ask(rate) == paFormatIsSupported;
        });
    }
    return rates;
}

} // namespace nivora
