/*
 * Opens and closes PortAudio streams, at most one for each role in `streams`. The pa_open
 * functions prepare the ring or event that their callback uses, then open_stream builds a Stream,
 * starts it under a time limit and waits for the first callback before it reports success.
 * open_flag in snd links both sides: it is set to pending here, moved on by the callback and set
 * to closed before closing. Library calls may outlast their limit, so they share ownership of what
 * they touch.
 */
#include "streams/sound/pa_streams.h"

#include "core/params/genparm.h"
#include "core/platform/clock.h"
#include "core/platform/time_limit.h"
#include "core/threads/events.h"
#include "core/threads/kill.h"
#include "streams/daout.h"
#include "streams/sound/pa_callbacks.h"
#include "streams/sound/pa_library.h"
#include "streams/sound/tx_streams.h"
#include "streams/timf1.h"

#include <algorithm>
#include <utility>

namespace nivora {
namespace {

constexpr int ERR_PORTAUDIO_CLOSE_OUTPUT = 1168;
constexpr int ERR_PORTAUDIO_CLOSE = 1229;
constexpr int ERR_INPUT_WITHOUT_PORTAUDIO = 701402;
constexpr int ERR_RX_OUTPUT_WITHOUT_PORTAUDIO = 721401;
constexpr int ERR_TX_OUTPUT_WITHOUT_PORTAUDIO = 784401;

// Seconds.
constexpr double OPEN_TIME_LIMIT = 5;
constexpr double FIRST_CALLBACK_TIME_LIMIT = 5;
constexpr double CLOSE_TIME_LIMIT = 0.25;

struct StreamRequest {
    SoundRole role;
    int device;
    int channels;
    int sample_bytes;
    int rate;
    int latency_blocks;
    PaStreamCallback* callback;
};

/// Owns one of the library's streams. Its last owner may be a call that was given up for lost.
class Stream {
public:
    Stream(std::shared_ptr<const PortAudio> pa, const StreamRequest& request)
        : pa_(std::move(pa)), request_(request),
          block_frames_(snd[request.role].block_frames), layout_{request.channels * request.sample_bytes,
                                                                 silence_byte(request.sample_bytes)} {}
    ~Stream() { close(); }
    // A copy would close the same handle twice, and PortAudio holds the address of layout_ as the
    // callback's user data.
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    OpenError start() {
        const PaSampleFormat sample = request_.sample_bytes == 1   ? paUInt8
                                      : request_.sample_bytes == 2 ? paInt16
                                                                   : paInt32;
        // In seconds: 4 blocks of 256 frames at 48000 Hz ask for about 0.021.
        const double latency = 1.0 * request_.latency_blocks * block_frames_ / request_.rate;
        const PaStreamParameters parameters{request_.device, request_.channels, sample, latency, nullptr};
        if (!pa_->Pa_GetDeviceInfo(request_.device))
            return OPEN_ABSENT;
        if (const PaError verdict = pa_->test_format(request_.role, parameters, request_.rate);
            verdict != paFormatIsSupported)
            return refusal(verdict, OPEN_REFUSED);
        const bool input = is_input(request_.role);
        if (const PaError opened = pa_->Pa_OpenStream(
                &handle_, input ? &parameters : nullptr, input ? nullptr : &parameters, request_.rate,
                block_frames_, paClipOff | paDitherOff, request_.callback, &layout_);
            opened != paNoError) {
            // Without a handle, close() has nothing to do after a failed opening.
            handle_ = nullptr;
            return refusal(opened, OPEN_FAILED);
        }
        return pa_->Pa_StartStream(handle_) == paNoError ? OPEN_OK : OPEN_START_FAILED;
    }

    bool close() {
        if (!handle_)
            return true;
        // Aborting drops the buffers still queued instead of playing them out. The handle is
        // cleared even if closing fails, so the destructor does not close it again.
        if (pa_->Pa_IsStreamStopped(handle_) == 0)
            pa_->Pa_AbortStream(handle_);
        return pa_->Pa_CloseStream(std::exchange(handle_, nullptr)) == paNoError;
    }

private:
    /// A device that another program holds, or that has gone, is told apart from one that refuses.
    static OpenError refusal(PaError error, OpenError otherwise) {
        return error == paDeviceUnavailable ? OPEN_BUSY : error == paInvalidDevice ? OPEN_ABSENT : otherwise;
    }

    // The share keeps the library loaded until this stream is closed: the destructor calls close()
    // before the members go.
    std::shared_ptr<const PortAudio> pa_;
    StreamRequest request_;
    int block_frames_;
    PaFrameLayout layout_;
    PaStream* handle_ = nullptr;
};

std::array<std::shared_ptr<Stream>, SOUND_ROLES> streams;

bool await_first_callback(SoundRole role) {
    const double deadline = nvr_current_time() + FIRST_CALLBACK_TIME_LIMIT + 1 / snd[role].interrupt_rate;
    while (snd[role].open_flag == SND_OPEN_PENDING && !kill_all_flag && nvr_current_time() < deadline)
        nvr_sleep(5000);
    // Any state but pending counts as an answer. A time-out or kill_all_flag leaves it pending,
    // and open_stream then closes the stream.
    return snd[role].open_flag != SND_OPEN_PENDING;
}

OpenError open_stream(const StreamRequest& request, int error_without_library) {
    const SoundRole role = request.role;
    // An open stream is kept as it is, even if the request differs. New settings need
    // pa_close_stream first.
    if (streams[role])
        return OPEN_OK;
    const auto pa = started_portaudio();
    if (!pa) {
        nvrerr(error_without_library);
        return OPEN_NOT_STARTED;
    }
    // Must come before the start, because the first callback may arrive before Pa_StartStream
    // returns and looks for the pending state.
    snd[role].open_flag = SND_OPEN_PENDING;
    const auto stream = std::make_shared<Stream>(pa, request);
    const auto started = std::make_shared<OpenError>();
    // The call holds its own shares of the stream and the result, so it can still finish after the
    // limit without touching freed memory. The role's slot then stays empty, and the stream closes
    // when its last share goes.
    if (!run_with_time_limit(OPEN_TIME_LIMIT, [stream, started] { *started = stream->start(); }))
        return OPEN_FAILED;
    // Stored before the wait, so that pa_close_stream finds it if the start failed or no callback
    // came.
    streams[role] = stream;
    const OpenError result =
        *started == OPEN_OK && !await_first_callback(role) ? OPEN_START_FAILED : *started;
    if (result != OPEN_OK)
        pa_close_stream(role);
    return result;
}

/// PortAudio has no queue of ours: the stream's length is that of the ring its callback works on.
void take_length_from_ring(SoundRole role, int ring_size) {
    // A ring of 65536 bytes with blocks of 4096 gives 16; a ring of a single block still gives 2.
    set_queue_length(role, std::max(2, ring_size / snd[role].block_bytes));
}

// Anything but 2 bytes is opened as 32 bits, so a setting of 3 also gives 4.
int sample_bytes_of(int ui_bytes) {
    return ui_bytes == 2 ? 2 : 4;
}

} // namespace

bool pa_open_rxad() {
    timf1_start_arrivals();
    // The event must exist before the stream starts, since the callback signals it.
    nvr_create_event(EV_PA_RX_INPUT);
    const int sample_bytes = (ui.rx_input_mode & DWORD_INPUT) != 0 ? 4 : 2;
    rxad_open_error = open_stream({RXAD, ui.rx_ad_device_no, ui.rx_ad_channels, sample_bytes, ui.rx_ad_speed,
                                   ui.rx_ad_latency, pa_rxad_callback},
                                  ERR_INPUT_WITHOUT_PORTAUDIO);
    take_length_from_ring(RXAD, timf1.size());
    return rxad_open_error == OPEN_OK;
}

bool pa_open_rxda() {
    rxda_open_error = open_stream({RXDA, ui.rx_da_device_no, rx_da_channels, rx_da_bytes,
                                   genparm[GP_OUTPUT_SAMPLING_SPEED], ui.rx_da_latency, pa_rxda_callback},
                                  ERR_RX_OUTPUT_WITHOUT_PORTAUDIO);
    take_length_from_ring(RXDA, daout.size());
    return rxda_open_error == OPEN_OK;
}

bool pa_open_txad() {
    // The callback writes on from the program's own write position, so this has to be set before
    // the first callback.
    mic_in.mic_in_pa_wr = mic_in.mic_in_wr;
    nvr_create_event(EV_MIC_BLOCK);
    txad_open_error =
        open_stream({TXAD, ui.tx_ad_device_no, ui.tx_ad_channels, sample_bytes_of(ui.tx_ad_bytes),
                     ui.tx_ad_speed, ui.tx_ad_latency, pa_txad_callback},
                    ERR_INPUT_WITHOUT_PORTAUDIO);
    return txad_open_error == OPEN_OK;
}

bool pa_open_txda() {
    txda_open_error =
        open_stream({TXDA, ui.tx_da_device_no, ui.tx_da_channels, sample_bytes_of(ui.tx_da_bytes),
                     ui.tx_da_speed, ui.tx_da_latency, pa_txda_callback},
                    ERR_TX_OUTPUT_WITHOUT_PORTAUDIO);
    take_length_from_ring(TXDA, tx_out.tx_out_size);
    return txda_open_error == OPEN_OK;
}

void pa_close_stream(SoundRole role) {
    // The slot is emptied first, so a second call does nothing and a new stream can be opened even
    // if this close hangs.
    const auto stream = std::move(streams[role]);
    if (!stream)
        return;
    snd[role].open_flag = SND_OPEN_CLOSED; // keeps the callback off the rings, should the close hang
    const auto closed = std::make_shared<bool>();
    // An error is raised only when the close finished in time and failed; running out of time is
    // not reported here.
    if (run_with_time_limit(CLOSE_TIME_LIMIT, [stream, closed] { *closed = stream->close(); }) && !*closed)
        nvrerr(role == RXDA ? ERR_PORTAUDIO_CLOSE_OUTPUT : ERR_PORTAUDIO_CLOSE);
}

} // namespace nivora
