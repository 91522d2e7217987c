/*
 * Runs the receiver as an input: it loads firmware and FPGA, sets gain and frequency, and copies
 * each USB transfer into the receive ring. The constructor leaves the device ready but silent,
 * start opens the stream, and the destructor stops it again. Streaming, dither, preamplifier and
 * frequency share one control message, which is sent whole whenever one of them changes. The
 * library calls perseus_callback with the data, and the callback depends on the transfer size set
 * by start.
 */
#include "hardware/perseus/perseus.h"

#include "core/params/fg.h"
#include "core/platform/clock.h"
#include "hardware/perseus/perseus_device.h"
#include "hardware/receivers/crystal.h"
#include "hardware/receivers/dialogue.h"
#include "hardware/receivers/input_loop.h"
#include "hardware/receivers/sample_formats.h"
#include "streams/input_block.h"
#include "streams/sound/snd.h"
#include "wideband/freq_scale.h"

#include <algorithm>
#include <cstdio>

namespace nivora {
namespace {

constexpr int ERR_PERSEUS_PARAMETERS = 1080;
constexpr int ERR_PERSEUS_FIRMWARE_1 = 1084;
constexpr int ERR_PERSEUS_FIRMWARE_3 = 1085;
constexpr int ERR_PERSEUS_FIRMWARE_4 = 1089;
constexpr int ERR_PERSEUS_FIRMWARE_OTHER = 1090;
constexpr int ERR_PERSEUS_RATE = 1091;
constexpr int ERR_PERSEUS_FPGA_1 = 1092;
constexpr int ERR_PERSEUS_FPGA_2 = 1096;
constexpr int ERR_PERSEUS_FPGA_OTHER = 1097;
constexpr int ERR_PERSEUS_START = 1098;

// Bits of the first byte of the control message; the other four hold the frequency word.
constexpr int STREAMING = 1;
constexpr int DITHER = 2;
constexpr int PREAMPLIFIER = 4;

// Two samples of 24 bits, one for each channel.
constexpr int FRAME_BYTES = 6;

/// Set before the stream starts, for its callback.
Shared<int> perseus_transfer_bytes;

std::intptr_t perseus_callback(const std::uint8_t* data, std::intptr_t value) {
    const ByteView transfer = bytes_at(data, perseus_transfer_bytes);
    store_packed24(ring_feed(), transfer);
    // Bit 0 of the first byte of the last frame tells of clipping. Both peaks are then set to full
    // scale, as the flag does not say which channel it was.
    if (const bool converter_clipped = transfer[transfer.size() - FRAME_BYTES] & 1; converter_clipped)
        ad_peak[0] = ad_peak[1] = INT16_MAX;
    announce_samples();
    return value;
}

class PerseusDriver : public ReceiverDriver {
public:
    // The order matters: the device must be open and the parameters read before the rate can be
    // checked, and the rate number selects the bitstream. Gain and frequency are sent last, to a
    // configured FPGA.
    PerseusDriver() {
        if (!perseus_.check_library())
            throw_message(3, 2, "The Perseus seems to not be properly installed");
        search_for_device({}, [&] { return perseus_.open(); });
        parms_ = read_parms<PerseusParms>(ERR_PERSEUS_PARAMETERS);
        std::fprintf(stderr, "\n%s version = %d.%d", perseus_->path().c_str(), perseus_.major_version(),
                     perseus_.minor_version());
        require_rate_near(parms_.rate(), 1e-4, ERR_PERSEUS_RATE);
        load_firmware();
        load_fpga();
        adopt_exact_rate(parms_.rate());
        update_freq_scale();
        send_gain();
        send_frequency();
    }

    ~PerseusDriver() override {
        // If the stream never started there is nothing to stop; perseus_ still closes the device
        // when it is destroyed after this.
        if (!streaming_)
            return;
        perseus_->StopAsyncInput();
        // Cleared before the message is built, so that the streaming bit goes out as 0.
        streaming_ = false;
        send_control();
        nvr_sleep(10'000);
    }

    void start() override {
        constexpr int MOST_UNITS = 16;
        const bool small_units =
            perseus_.major_version() == 3 && (perseus_.minor_version() == 5 || perseus_.minor_version() == 6);
        // Both sizes are multiples of the 6-byte frame, so a transfer never splits one.
        const int unit = small_units ? 1020 : 6144;
        // Takes as many units as fit in a block, from 1 to 16: a block of 16384 bytes gives 2 *
        // 6144 = 12288, or 16 * 1020 = 16320 with small units.
        perseus_transfer_bytes = unit * std::clamp(snd[RXAD].block_bytes / unit, 1, MOST_UNITS);
        require(perseus_->StartAsyncInput(perseus_transfer_bytes, perseus_callback, 0) != 0,
                ERR_PERSEUS_START);
        // Set only once the library has accepted the transfers; the message that follows then
        // turns the stream on in the receiver.
        streaming_ = true;
        send_control();
    }

    void send_gain() final {
        // One step for every 10 of negative gain: -20 gives step 2, -35 gives 3. Positive gain is
        // held at 0.
        perseus_->SetAttenuator(static_cast<std::uint8_t>(std::clamp(fg.gain / -10, 0, 3)));
    }

    void send_frequency() final {
        const double hz = reachable_frequency_hz(parms_.clock_hz() / 2);
        perseus_->SetPreselector(parms_.preselector ? perseus_band(fg.center_freq) : PERSEUS_NO_PRESELECTION);
        // The frequency as a fraction of the sampling clock, scaled to 32 bits: 10 MHz with an 80
        // MHz clock gives 2^32 / 8 = 536870912. The adjusted clock is used, so the correction also
        // reaches the tuning.
        frequency_word_ = static_cast<std::uint32_t>(whole_hz(hz * 0x1p32 / parms_.clock_hz()));
        send_control();
    }

private:
    // Results 0 and 2 both let the driver continue; the others stop it with an error number.
    void load_firmware() const {
        switch (perseus_->FirmwareDownload(nullptr)) {
        case 0:
        case 2: return;
        case 1: throw Fatal{ERR_PERSEUS_FIRMWARE_1};
        case 3: throw Fatal{ERR_PERSEUS_FIRMWARE_3};
        case 4: throw Fatal{ERR_PERSEUS_FIRMWARE_4};
        default: throw Fatal{ERR_PERSEUS_FIRMWARE_OTHER};
        }
    }

    void load_fpga() const {
        // The maker's signatures for the bitstreams are not published.
        constexpr std::array<std::uint8_t, 6> NO_SIGNATURE{};
        switch (perseus_->FpgaConfig(PERSEUS_RATES[parms_.rate_no].bitstream, NO_SIGNATURE.data())) {
        case 0: return;
        case 1: throw Fatal{ERR_PERSEUS_FPGA_1};
        case 2: throw Fatal{ERR_PERSEUS_FPGA_2};
        default: throw Fatal{ERR_PERSEUS_FPGA_OTHER};
        }
    }

    void send_control() const {
        std::array<std::uint8_t, 5> perseus_control{};
        perseus_control[0] =
            (streaming_ ? STREAMING : 0) | (parms_.dither ? DITHER : 0) | (parms_.preamp ? PREAMPLIFIER : 0);
        // The frequency word fills bytes 1 to 4, lowest byte first.
        put_le<std::uint32_t>(perseus_control, 1, frequency_word_);
        perseus_->Sio(perseus_control.data(), perseus_control.size());
    }

    Perseus perseus_;
    PerseusParms parms_;
    std::uint32_t frequency_word_ = 0;
    bool streaming_ = false;
};

} // namespace

void perseus_input() {
    run_receiver<PerseusDriver>(THREAD_PERS);
}

} // namespace nivora
