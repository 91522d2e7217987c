#include "narrowband/output/playing.h"

#include "core/base/ring.h"
#include "core/base/saturate.h"
#include "core/base/scope_exit.h"
#include "core/params/bg.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "core/params/ui.h"
#include "core/platform/clock.h"
#include "core/threads/events.h"
#include "core/threads/slots.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/delay_times.h"
#include "narrowband/narrowband_thread.h"
#include "narrowband/output/da_output.h"
#include "narrowband/output/output.h"
#include "narrowband/output/output_clock.h"
#include "narrowband/stages.h"
#include "streams/network_state.h"
#include "streams/sound/notices.h"
#include "streams/sound/rx_output.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <optional>
#include <vector>

namespace nivora {
namespace {

constexpr int ERR_DELAY_NOT_TRIMMED = 1199;
constexpr double TRIM_TIME_LIMIT = 2; // s
constexpr int TRIM_POLL_US = 2000;
/// The delay may be this many blocks longer than needed when the output starts.
constexpr int TOLERATED_BLOCKS = 3;
constexpr int MIN_BASEBAND_BLOCK = 16;
/// Brings the raw baseband into the range of a 32-bit integer.
constexpr double NETWORK_SCALE = 0.05;
/// Bytes that the raw baseband leaves free in the network ring.
constexpr int NETWORK_RING_SPARE = 16;

bool told_to_run() {
    return !kill_all_flag && thread_command_flag[THREAD_RXDA] == THREAD_CMD_RUN;
}

/// How much longer the receiver's delay is than it need be, in baseband samples.
int excess_delay() {
    update_snd_fill(RXDA);
    return saturate(std::floor((buffer_delay_times().total() - chain_min_delay) * baseband_sampling_speed));
}

/// Polls until `done`, while the output keeps the device's time. False when the output is no longer wanted.
bool poll_until(auto done) {
    while (told_to_run() && chain_pace.output_keeps_time && !done())
        nvr_sleep(TRIM_POLL_US);
    return told_to_run();
}

void start_writer() {
    nvr_create_event(EV_RXDB_WAKE);
    nvr_start_thread(THREAD_RXDB);
    poll_until([] { return thread_status_flag[THREAD_RXDB] != THREAD_STATUS_STARTING; });
}

void stop_writer() {
    if (thread_started(THREAD_RXDB))
        stop_thread(THREAD_RXDB);
}

/// Waits until the chain holds the delay that it needs, starts the device, and drops what is too much.
bool prefill_and_trim() {
    if (!poll_until([] { return excess_delay() >= 0; }))
        return false;
    if (rxda_open_state == OUTPUT_WAVE && chain_pace.output_keeps_time)
        start_writer();
    return poll_until([deadline = nvr_current_time() + TRIM_TIME_LIMIT] {
        const int excess = excess_delay();
        if (excess <= TOLERATED_BLOCKS * da_baseb_block)
            return true;
        if (skip_baseband(excess) == 0 && nvr_current_time() > deadline)
            end_run_for(ERR_DELAY_NOT_TRIMMED); // the computer is too busy, or the output too slow
        return false;
    });
}

class Player {
public:
    Player(const AudioFormat& format, DelayRegulator& regulator)
        : format_(format), output_(stage().emplace(format, rx_output_sizes(), baseband_output(), daout)),
          raw_stream_(baseband.reader(BASEB_NETWORK), netsend_baseb24_ring), clock_(regulator) {
        baseband.reader(BASEB_NETWORK).move_to(baseband_output().position());
        recorder_.move_to(device_.position());
    }
    ~Player() { stage().reset(); }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void step() {
        output_.make_da_output();
        if (net_sends(NET_SEND_BASEB24))
            raw_stream_.send();
        follow_fast_mode();
        if (discarding_)
            device_.advance(int(device_.waiting()) / block_bytes_ * block_bytes_);
        record_played_blocks();
        if (!fast_)
            output_.correct_ratio(clock_.review(bytes_taken_));
        wait_for_work();
    }

private:
    /// Leaving fast mode takes a restart, since the chain has to build up its delay again. A recording
    /// that has come to its end while it was played fast keeps the pace of fast playback for the tail: what
    /// the chain still holds is its last audio, which a restart would lose or play twice.
    void follow_fast_mode() {
        if (fast_ == !chain_pace.output_keeps_time)
            return;
        fast_ = !fast_;
        if (fast_) {
            underrun_report = false;
            stop_writer();
            if (rxda_open_state != OUTPUT_CLOSED)
                reset_rxda();
            discarding_ = true;
        } else {
            ++listen_change_counter;
        }
    }

    void record_played_blocks() {
        for (auto at = recorder_.position(); at < device_.position(); at += block_bytes_) {
            wav_record_block(daout.storage().subspan(daout.index(at), block_bytes_), format_,
                             squelch_open != 0);
            bytes_taken_ += block_bytes_;
            recorder_.move_to(at + block_bytes_);
        }
    }

    /// Sleeps on the baseband, as its reader, until the second mixer's publish makes more than the samples
    /// of the output's wake playable; the narrowband thread ends the sleep early for what is left before it
    /// sleeps itself. With baseband enough but daout half full, sleeps until the device has taken a block,
    /// so that a sound card paces its writer.
    void wait_for_work() const {
        const auto stop = [] { return !told_to_run(); };
        if (playable_baseband(baseband_) <= da_baseb_block)
            baseband_.await_data(baseband_needed(baseband_, output_wake_samples()), stop);
        else if (!discarding_)
            daout.await_room(daout.size() / 2, stop);
    }

    static std::optional<DaOutput>& stage() { return narrowband_stages().rx_output; }

    AudioFormat format_;
    BasebandOutputReader baseband_ = baseband_output();
    DaoutRing::Reader device_ = daout_device();
    DaoutRing::Reader recorder_ = daout_recorder();
    DaOutput& output_;
    RawBasebandStream raw_stream_;
    OutputClock clock_;
    int block_bytes_ = snd[RXDA].block_bytes;
    bool fast_ = false;
    /// Nobody else takes the blocks out of daout.
    bool discarding_ = rxda_open_state == OUTPUT_CLOSED;
    std::int64_t bytes_taken_ = 0;
};

} // namespace

void RawBasebandStream::send() {
    const BasebandRing& ring = baseband_.ring();
    const int channels = ui.rx_rf_channels;
    const int sample_bytes = 2 * channels * static_cast<int>(sizeof(std::int32_t));
    const std::int64_t written = ring.written();
    std::int64_t from = baseband_.position();
    // The writer does not wait for this reader. Behind this, it may be writing over the samples already.
    const int size = ring.size();
    const std::int64_t oldest_held = written - size + std::min(4 * mix2_size, size);
    if (from < oldest_held) {
        network_.mark_gap((oldest_held - from) * sample_bytes);
        from = oldest_held;
    }
    const int room = network_.room() - NETWORK_RING_SPARE;
    const int fitting = room > 0 ? (room + sample_bytes - 1) / sample_bytes : 0;
    const int count = static_cast<int>(std::clamp<std::int64_t>(written - from, 0, fitting));
    values_.clear();
    const int mask = ring.mask();
    for (int n = 0, index = ring.index(from); n < count; ++n, index = (index + 1) & mask) {
        for (int channel = 0; channel < channels; ++channel) {
            const std::complex<float> sample = (channel == 0 ? ring.baseb_raw : ring.baseb_raw2)[index];
            for (const float part : {sample.real(), sample.imag()})
                values_.push_back(saturate<std::int32_t>(std::floor(NETWORK_SCALE * part)));
        }
    }
    const bool sent = count > 0 && network_.push_values<std::int32_t>(values_);
    baseband_.move_to(sent ? from + count : from);
}

void play_baseband(const AudioFormat& format, DelayRegulator& regulator) {
    const ScopeExit stop([] {
        underrun_report = false;
        stop_writer();
    });
    const double samples_per_frame = baseband_sampling_speed / format.rate;
    da_baseb_block = std::max({saturate(snd[RXDA].block_frames * samples_per_frame), MIN_BASEBAND_BLOCK,
                               saturate(samples_per_frame) + 2});
    if (!prefill_and_trim())
        return;
    if (chain_pace.output_keeps_time && rxda_open_state == OUTPUT_WAVE && !thread_started(THREAD_RXDB))
        start_writer();
    // The output sleeps on its rings, and the end of a fast playback waits for it there.
    const CountedRingSleeps counted;
    for (Player player(format, regulator); told_to_run();)
        player.step();
}

} // namespace nivora
