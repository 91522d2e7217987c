#include "core/platform/alsa_pcm.h"
#include "core/platform/time_limit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

namespace nivora {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr double COMMAND_TIME_LIMIT = 0.2; // s
constexpr int NO_ANSWER = 1;               // ALSA answers 0 or less
constexpr Seconds POLL_INTERVAL{0.001};

/// Unless asked for another, no period longer than this, in seconds: it is how coarsely a sound server
/// tells the time.
constexpr double LONGEST_PERIOD = 0.02;

int set_hardware(snd_pcm_t* pcm, const WaveFormat& format, int block_frames, int blocks, int period_frames) {
    snd_pcm_hw_params_t* parameters = nullptr;
    snd_pcm_hw_params_alloca(&parameters);
    if (const int result = choose_format(pcm, parameters, format); result < 0)
        return result;
    snd_pcm_uframes_t period = period_frames > 0 ? period_frames : block_frames;
    while (period_frames <= 0 && period > LONGEST_PERIOD * format.rate)
        period /= 2;
    snd_pcm_uframes_t queue = static_cast<snd_pcm_uframes_t>(block_frames) * blocks;
    snd_pcm_hw_params_set_period_size_near(pcm, parameters, &period, nullptr);
    snd_pcm_hw_params_set_buffer_size_near(pcm, parameters, &queue);
    return snd_pcm_hw_params(pcm, parameters);
}

/// Starts with the first frame written, and wipes what has been played so that it cannot come round again.
int set_playback_rules(snd_pcm_t* pcm) {
    snd_pcm_sw_params_t* parameters = nullptr;
    snd_pcm_sw_params_alloca(&parameters);
    snd_pcm_sw_params_current(pcm, parameters);
    snd_pcm_uframes_t everything = 0;
    snd_pcm_sw_params_get_boundary(parameters, &everything);
    snd_pcm_sw_params_set_start_threshold(pcm, parameters, 1);
    snd_pcm_sw_params_set_silence_threshold(pcm, parameters, 0);
    snd_pcm_sw_params_set_silence_size(pcm, parameters, everything);
    return snd_pcm_sw_params(pcm, parameters);
}

bool is_gap(long alsa_result) {
    return alsa_result == -EPIPE || alsa_result == -ESTRPIPE; // an overrun or underrun; a suspended machine
}

} // namespace

/// The lock is never held while waiting for samples or for room.
class WaveStream::Device {
public:
    std::mutex lock;
    Pcm pcm;
    int frame_bytes = 0;
    bool lost = false;
    bool gap = false;                         ///< not yet passed on
    std::shared_ptr<std::atomic<int>> answer; ///< to a command that is still under way
    std::vector<std::byte> partial;
    std::size_t partial_bytes = 0;

    /// The device must not be touched until its last command has been answered.
    bool ready() {
        if (answer && *answer != NO_ANSWER)
            lost = *std::exchange(answer, nullptr) < 0;
        return pcm && !lost && !answer;
    }

    bool gone() { return !ready() && !answer; }

    /// For the calls that wait for a sound server's answer.
    void command(int (*call)(snd_pcm_t*)) {
        answer = std::make_shared<std::atomic<int>>(NO_ANSWER);
        run_with_time_limit(COMMAND_TIME_LIMIT,
                            [call, pcm = pcm, answer = answer] { *answer = call(pcm.get()); });
    }

    void start_capture() {
        if (ready() && snd_pcm_state(pcm.get()) == SND_PCM_STATE_PREPARED)
            command(snd_pcm_start);
    }

    /// Turns the result of a transfer into a number of bytes, and recovers from what can be recovered from.
    std::size_t bytes_moved(snd_pcm_sframes_t result) {
        if (is_gap(result)) {
            gap = true;
            command(snd_pcm_prepare);
        } else if (result < 0 && result != -EAGAIN && result != -EINTR) {
            lost = true;
        }
        return result > 0 ? result * frame_bytes : 0;
    }

    /// Adds what has arrived to `partial`; true when that is a whole block.
    bool capture() {
        start_capture();
        const auto rest = std::span(partial).subspan(partial_bytes);
        if (ready())
            partial_bytes += bytes_moved(snd_pcm_readi(pcm.get(), rest.data(), rest.size() / frame_bytes));
        start_capture();
        return partial_bytes == partial.size();
    }

    /// Queues as much of `block` as there is room for, and returns the rest.
    std::span<const std::byte> play(std::span<const std::byte> block) {
        for (int attempt = 0; attempt < 2 && ready() && !block.empty(); ++attempt) // again after an underrun
            block = block.subspan(
                bytes_moved(snd_pcm_writei(pcm.get(), block.data(), block.size() / frame_bytes)));
        return block;
    }

    /// A sound server hides an overrun, so a queue that is all but full counts as one.
    bool nearly_overrun() const {
        snd_pcm_uframes_t queue = 0;
        snd_pcm_uframes_t period = 0;
        snd_pcm_get_params(pcm.get(), &queue, &period);
        const snd_pcm_sframes_t block = std::ssize(partial) / frame_bytes;
        const snd_pcm_sframes_t limit = static_cast<snd_pcm_sframes_t>(queue) - 2 * block;
        return limit > 2 * block && snd_pcm_avail_update(pcm.get()) >= limit;
    }

    WaveTransfer outcome(WaveStatus status) { return {status, std::exchange(gap, false)}; }
};

WaveStream::WaveStream() : device_(std::make_unique<Device>()) {}

WaveStream::~WaveStream() {
    close();
}

WaveError WaveStream::open(WaveDirection direction, int device, const WaveFormat& format, int block_frames,
                           int blocks, int period_frames) {
    close();
    auto [error, pcm] = open_pcm(direction, device, format.channels, [=](snd_pcm_t* opened) {
        const int result = set_hardware(opened, format, block_frames, blocks, period_frames);
        return result < 0 || direction == WaveDirection::CAPTURE ? result : set_playback_rules(opened);
    });
    const std::scoped_lock guard(device_->lock);
    device_->pcm = std::move(pcm);
    device_->frame_bytes = format.frame_bytes();
    device_->lost = device_->gap = false;
    device_->answer = nullptr;
    device_->partial.resize(direction == WaveDirection::CAPTURE ? block_frames * format.frame_bytes() : 0);
    device_->partial_bytes = 0;
    return error;
}

void WaveStream::close() {
    std::unique_lock guard(device_->lock);
    Pcm pcm = std::move(device_->pcm);
    guard.unlock();
    release_pcm(std::move(pcm));
}

bool WaveStream::is_open() const {
    const std::scoped_lock guard(device_->lock);
    return device_->pcm != nullptr;
}

bool WaveStream::start() {
    const std::scoped_lock guard(device_->lock);
    device_->start_capture();
    return !device_->gone();
}

WaveTransfer WaveStream::read(std::span<std::byte> block, double patience_seconds) {
    Device& device = *device_;
    const auto deadline = Clock::now() + Seconds(patience_seconds);
    std::unique_lock guard(device.lock);
    device.gap |= device.ready() && device.nearly_overrun();
    while (!device.gone() && !device.capture()) {
        if (Clock::now() >= deadline)
            return device.outcome(WaveStatus::TIMED_OUT);
        const Pcm pcm = device.ready() ? device.pcm : nullptr;
        guard.unlock();
        // Until the data come or the patience ends: a shorter wait would wake the reader for nothing
        // whenever the period is longer.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (pcm)
            snd_pcm_wait(pcm.get(), static_cast<int>(std::max<std::int64_t>(left.count(), 1)));
        else
            std::this_thread::sleep_for(POLL_INTERVAL);
        guard.lock();
    }
    if (device.gone())
        return device.outcome(WaveStatus::LOST);
    std::copy_n(device.partial.begin(), std::min(block.size(), device.partial.size()), block.begin());
    device.partial_bytes = 0;
    return device.outcome(WaveStatus::DONE);
}

WaveTransfer WaveStream::write(std::span<const std::byte> block, double patience_seconds) {
    Device& device = *device_;
    const auto deadline = Clock::now() + Seconds(patience_seconds);
    std::unique_lock guard(device.lock);
    while (!(block = device.play(block)).empty()) {
        if (device.gone())
            return device.outcome(WaveStatus::LOST);
        if (Clock::now() >= deadline)
            return device.outcome(WaveStatus::TIMED_OUT);
        guard.unlock();
        std::this_thread::sleep_for(POLL_INTERVAL);
        guard.lock();
    }
    return device.outcome(WaveStatus::DONE);
}

int WaveStream::queued_frames() {
    const std::scoped_lock guard(device_->lock);
    snd_pcm_sframes_t delay = 0;
    if (!device_->ready() || snd_pcm_state(device_->pcm.get()) != SND_PCM_STATE_RUNNING ||
        snd_pcm_delay(device_->pcm.get(), &delay) < 0)
        return 0;
    return static_cast<int>(std::max<snd_pcm_sframes_t>(delay, 0));
}

bool WaveStream::block_waiting() {
    const std::scoped_lock guard(device_->lock);
    Device& device = *device_;
    if (!device.ready() || device.partial.empty())
        return false;
    const snd_pcm_sframes_t arrived = snd_pcm_avail_update(device.pcm.get());
    return arrived > 0 && device.partial_bytes + arrived * device.frame_bytes >= device.partial.size();
}

void WaveStream::reset() {
    const std::scoped_lock guard(device_->lock);
    if (device_->ready())
        device_->command([](snd_pcm_t* pcm) {
            snd_pcm_drop(pcm);
            return snd_pcm_prepare(pcm);
        });
    device_->gap = false;
}

} // namespace nivora
