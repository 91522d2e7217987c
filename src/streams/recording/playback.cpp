#include "streams/recording/playback.h"

#include "core/base/saturate.h"
#include "core/params/fg.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/platform/processor.h"
#include "core/threads/slots.h"
#include "streams/correction_framing.h"
#include "streams/input_block.h"
#include "streams/recording/playback_pacer.h"
#include "streams/sample_packing.h"
#include "streams/sound/snd.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace nivora {
namespace {

constexpr double SECONDS_PER_DAY = 86400;
constexpr int POLL_US = 5000;

// Fast playback on a small machine lets the other threads catch up now and then.
constexpr int PROCESSORS_ENOUGH = 4;
constexpr double CATCH_UP_INTERVAL = 0.25; // s

OpenRecording recording;
std::int64_t playback_data_pos = 0;
std::int64_t sample_bytes_in_file = 0;

Shared<double> start_seconds;
Shared<double> stop_seconds = PLAY_TO_THE_END;
Shared<int> start_request;

double blocks_per_second() {
    return static_cast<double>(ui.rx_ad_speed) / snd[RXAD].block_frames;
}

double nearest_block(double seconds) {
    return std::rint(seconds * blocks_per_second());
}

/// The file as a source of input blocks.
class BlockSource {
public:
    BlockSource() { start_over(); }

    void start_over() {
        const double playback_start_block = nearest_block(start_seconds);
        recording.file.seek(playback_data_pos +
                            saturate<std::int64_t>(playback_start_block) * std::ssize(coded_));
        playback_block_count = playback_start_block;
        file_input_state = FILE_INPUT_READING;
        flushed_blocks_ = 0;
    }

    /// False when the recording and the zeros behind it are over.
    bool fill(std::span<std::uint8_t> block) {
        playback_block_count = playback_block_count + 1;
        const bool reading = file_input_state == FILE_INPUT_READING && !past_stop();
        if (reading && test_signal_flag)
            return true;
        const std::span<std::uint8_t> coded = reads_in_place() ? block : std::span(coded_);
        std::size_t count = reading ? read_coded(coded) : 0;
        if (count < coded.size() && playback_repeat)
            count = go_round(coded, count);
        if (reads_in_place())
            std::ranges::fill(block.subspan(count / sample_width_ * sample_width_), 0);
        else
            decode_samples(coding_, ByteView(coded_).first(count), block);
        if (count == coded.size() || playback_repeat)
            return true;
        file_input_state = FILE_INPUT_FLUSHING;
        return count > 0 || ++flushed_blocks_ < flush_time() * blocks_per_second();
    }

private:
    /// A recording played again and again goes on with its start within the block that its end began: none
    /// of it is lost at the turn, and no silence is put between. Gives the bytes now in `coded`, which fall
    /// short of it only when there is nothing to play.
    std::size_t go_round(std::span<std::uint8_t> coded, std::size_t count) {
        // Whole frames, and whole groups of packed samples: a cut one at the end is not played.
        constexpr int PACKED_GROUP_RING_BYTES = 16;
        const int frame = snd[RXAD].framesize;
        const auto unit = static_cast<std::size_t>(coded_bytes(
            coding_, coding_ == SampleCoding::PACKED_18 ? std::lcm(frame, PACKED_GROUP_RING_BYTES) : frame));
        for (count = count / unit * unit; count < coded.size();) {
            start_over();
            playback_block_count = playback_block_count + 1; // this block is the first of the new round
            const std::size_t more = read_coded(coded.subspan(count)) / unit * unit;
            if (more == 0)
                break;
            count += more;
        }
        return count;
    }

    /// In fast playback the rings hold whatever the threads have not got to yet, so what they hold depends
    /// on the moment; pushing out what the chain holds back makes every fast playback end on the same sample.
    static double flush_time() {
        return fast_mode_flag ? playback_hooks.least_processing_delay() : playback_hooks.processing_delay();
    }

    /// Samples that the ring holds as the file does are read straight into the block.
    bool reads_in_place() const { return coding_ == SampleCoding::INT_16 || coding_ == SampleCoding::INT_32; }

    /// Up to the end of the samples, which is the end of the file unless its header says otherwise.
    static std::size_t read_coded(std::span<std::uint8_t> wanted) {
        if (const std::optional<std::int64_t> samples = recording.header.sample_bytes) {
            const std::int64_t left = playback_data_pos + *samples - recording.file.position();
            wanted =
                wanted.first(static_cast<std::size_t>(std::clamp<std::int64_t>(left, 0, std::ssize(wanted))));
        }
        return recording.file.read(wanted);
    }

    static bool past_stop() {
        const double playback_stop_block = nearest_block(stop_seconds);
        return playback_stop_block > 0 && playback_block_count > playback_stop_block;
    }

    SampleCoding coding_ = file_coding(ui.rx_input_mode);
    std::size_t sample_width_ = coding_ == SampleCoding::INT_16 ? 2 : 4;
    Bytes coded_ = Bytes(coded_bytes(coding_, snd[RXAD].block_bytes));
    int flushed_blocks_ = 0;
};

/// Holds the thread back: to the sample rate, or in fast mode to what the processing can take.
class Brake {
public:
    void await_next_block() {
        await_room();
        if (fast_mode_flag)
            rest_now_and_then();
        else if (pacer_.is_pacing())
            await_due_time();
        pacer_.count_block();
    }

private:
    /// The most input that may wait for the wideband thread before this thread waits for it to take some.
    static int most_waiting() {
        // The wideband thread is not woken for less than this, so it would be waited for in vain.
        const int unavoidable = timf1_blockbytes + timf1_wake_bytes + snd[RXAD].block_bytes;
        return std::clamp(unavoidable, timf1.size() / 4, timf1.size() / 4 * 3);
    }

    /// A block never goes over input that the first FFT has still to take, or the input before it that the
    /// transforms under way still read: the first FFT holds the file back, and keeps a quarter of the ring
    /// behind it. At the start of a run the wideband thread may come later than the first blocks, and in
    /// fast mode it sets the pace. The wideband thread sleeps for a batch of input in fast mode, never more
    /// than this lets wait, so that the publish before this thread sleeps has woken it; this thread sleeps
    /// until it has taken all that it can: the two never keep waking each other for a little.
    static void await_room() {
        if (timf1.waiting(TIMF1_WIDEBAND) <= most_waiting())
            return;
        timf1.await_room(timf1.size() - (timf1_blockbytes - 1), [] { return stop_requested(THREAD_RXFI); });
    }

    void rest_now_and_then() {
        if (no_of_processors < PROCESSORS_ENOUGH && nvr_current_time() > last_rest_ + CATCH_UP_INTERVAL) {
            wake_for_waiting_input();
            playback_hooks.await_idle_processing();
            last_rest_ = nvr_current_time();
        }
        pacer_.catch_up(nvr_current_time());
    }

    void await_due_time() {
        constexpr double LONGEST_SLEEP = 0.1; // s
        constexpr double SHORTEST_SLEEP = 0.001;
        for (double lead = 0; (lead = pacer_.next_block_due() - nvr_current_time()) >= SHORTEST_SLEEP;) {
            if (stop_requested(THREAD_RXFI))
                return;
            nvr_sleep(saturate(1e6 * std::min(lead, LONGEST_SLEEP)));
        }
        last_rest_ = nvr_current_time();
        measured_ad_speed = snd[RXAD].block_frames * pacer_.measured_rate(last_rest_);
    }

    double last_rest_ = nvr_current_time();
    PlaybackPacer pacer_{blocks_per_second(), last_rest_};
};

} // namespace

void begin_playback(OpenRecording opened) {
    recording = std::move(opened);
    recording.file.read_unbuffered(); // the blocks are read whole into the ring, or into coded_
    playback_data_pos = recording.file.position();
    sample_bytes_in_file = recording.header.sample_bytes.value_or(recording.file.size() - playback_data_pos);
    playback_start_time = recording.header.start_time;
    file_input_state = FILE_INPUT_READING;
    apply_playback_header();
}

void apply_playback_header(int centre_corr_ppb, int rate_corr_ppb) {
    const RecordingHeader& header = recording.header;
    const int rate = header.format.rate;
    header.format.put_in_use();
    ui.rx_ad_speed = saturate(rate - std::rint(rate * 1e-9 * rate_corr_ppb));
    set_center_freq(header.center_freq_mhz.value_or(0) * (1 - 1e-9 * centre_corr_ppb));
    freq_from_input_flag = header.center_freq_mhz.has_value();
    fg.direction = passband_direction = header.direction;

    // The corrections were made for these very samples, whatever their rate is now believed to be.
    playback_filtercorr_block =
        with_word_replaced(header.filtercorr_block, FILTER_RATE, rate, ui.rx_ad_speed);
    playback_iqcorr_block = with_word_replaced(header.iqcorr_block, IQ_RATE, rate, ui.rx_ad_speed);
}

void close_playback() {
    recording.file = {};
    file_input_state = FILE_INPUT_FLUSHING;
}

void forget_playback() {
    recording = {};
    playback_filtercorr_block.clear();
    playback_iqcorr_block.clear();
    start_seconds = 0;
    stop_seconds = PLAY_TO_THE_END;
    freq_from_input_flag = false;
    file_input_state = FILE_INPUT_NONE;
}

const std::string& playback_name() {
    return recording.name;
}

const RecordingHeader& playback_header() {
    return recording.header;
}

Provenance input_provenance() {
    return input_is_file() ? recording.header.provenance : Provenance{};
}

bool is_being_played(const std::string& path) {
    return recording.file && recording.file.is_same_as(path);
}

double playback_time_of_day() {
    const double seconds =
        std::fmod(playback_start_time + playback_block_count / blocks_per_second(), SECONDS_PER_DAY);
    return seconds < 0 ? seconds + SECONDS_PER_DAY : seconds;
}

double playback_duration() {
    const int block_in_file = coded_bytes(file_coding(ui.rx_input_mode), snd[RXAD].block_bytes);
    return static_cast<double>(sample_bytes_in_file) / block_in_file / blocks_per_second();
}

void set_playback_start(double seconds) {
    start_seconds = seconds;
    ++start_request;
}

void set_playback_stop(double seconds) {
    stop_seconds = seconds;
}

void file_input_thread() {
    RequestWatch new_start(start_request);
    BlockSource source;
    Brake brake;
    start_screen_pacing();
    while (keep_running(THREAD_RXFI)) {
        if (playback_pause_flag) {
            wake_for_waiting_input();
            nvr_sleep(10 * POLL_US);
            nvr_set_event(EV_SCREEN_WAKE);
            brake = {};
            continue;
        }
        if (new_start.take())
            source.start_over();
        brake.await_next_block();
        if (!source.fill(rxin_block())) {
            // In fast mode the rings may still hold a good part of a second when the last block is in.
            // The playback ends when all of it has been heard, not while the chain is still at it, so that
            // whatever ends the run next does not cut off the recording's end.
            if (fast_mode_flag)
                playback_hooks.await_processed_input();
            file_input_state = FILE_INPUT_FINISHED;
            break;
        }
        rx_input_block_done();
    }
    fast_playback_tail = fast_mode_flag && file_input_state == FILE_INPUT_FINISHED;
    fast_mode_flag = false;
    playback_hooks.follow_speed();
    wake_for_waiting_input();
}

} // namespace nivora
