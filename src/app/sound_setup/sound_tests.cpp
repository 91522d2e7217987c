/*
 * Runs sound streams on threads of their own and judges each by whether it opens and then moves
 * eight blocks in time. start_sound_tests goes through the table `tests`; the starting thread
 * polls a block count that the stream's thread advances, and shows an error page if it falls
 * short. A stream that passes keeps running until end_sound_tests stops and joins it, so that
 * further devices can be tried against it. The test bodies lend memory of their own to the
 * program's shared rings timf1, daout and tx_out, which are therefore occupied while a test runs.
 */
#include "app/sound_setup/sound_tests.h"

#include "app/sound_setup/page.h"
#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/base/scope_exit.h"
#include "core/params/device_codes.h"
#include "core/params/genparm.h"
#include "core/params/network_flags.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "streams/sound/rx_input.h"
#include "streams/sound/rx_output.h"
#include "streams/sound/tx_streams.h"
#include "streams/timf1.h"
#include "streams/tx_keying.h"

#include <algorithm>
#include <thread>

namespace nivora {
namespace {

constexpr int ERR_TX_OUTPUT_STREAM = 1407;
constexpr int ERR_INPUT_TEST = 1418;

// Below zero, so that waiting for a count of 0 means waiting for the stream to report itself open.
constexpr int NOT_STARTED = -1;
constexpr int BLOCKS_FOR_SUCCESS = 8;
constexpr double START_PATIENCE = 6; // s; a little more than a device is given to open
constexpr double RUN_PATIENCE = 1;   // s beyond the length of those blocks
constexpr int POLL_MICROSECONDS = 3000;

/// timf1 for a test: two seconds, in blocks of about `block_seconds`.
class PrivateInputRing {
public:
    // With 48000 Hz and 0.1 s the request is 4800 frames, which becomes 8192 before fit_block gets
    // it.
    explicit PrivateInputRing(double block_seconds) {
        snd[RXAD].framesize = ui.rx_ad_channels * ((ui.rx_input_mode & DWORD_INPUT) != 0 ? 4 : 2);
        fit_block(RXAD, round_up_to_power_of_2(static_cast<int>(block_seconds * ui.rx_ad_speed)),
                  ui.rx_ad_speed);
        // Two seconds or four blocks, whichever is longer. At 48000 Hz and 4 bytes a frame, 96000
        // frames need 384000 bytes, rounded up to 524288.
        const int frames = std::max(2 * ui.rx_ad_speed, 4 * snd[RXAD].block_frames);
        memory_.resize(round_up_to_power_of_2(frames * snd[RXAD].framesize));
        timf1.attach(memory_, static_cast<int>(memory_.size()));
        timf1_set_roles(false);
        timf1_rewind();
    }
    // The body of a destructor runs before the members are destroyed, so timf1 is reshaped while
    // memory_ still exists.
    ~PrivateInputRing() { timf1.shape(1); }

private:
    std::vector<std::uint8_t> memory_;
};

/// One stream's test, as its own thread sees it.
class SoundTest {
public:
    SoundTest(SoundRole role, const char* name, const char* label, int column, void (*body)(SoundTest&))
        : role_(role), name_(name), label_(label), column_(column), body_(body) {}

    bool start_sound_test();
    void end_sound_test();

    bool running() const { return !stop_ && !kill_all_flag; }
    void stream_is_open() { blocks_ = 0; }

    /// Turns a spinner in the bottom row twice a second.
    void count_block() {
        constexpr std::string_view spinner_chars = "-/|\\";
        // At 40 blocks a second the character changes every 20 blocks. The lower limit of 1 keeps
        // slow streams from a division by zero below.
        const int blocks_per_turn = std::max(1, static_cast<int>(0.5 * snd[role_].interrupt_rate));
        if (blocks_ % blocks_per_turn == 0) {
            text_at_cell(
                column_, screen_last_row,
                format("%s%c", label_, spinner_chars[blocks_ / blocks_per_turn % spinner_chars.size()]));
            nvr_refresh_screen();
        }
        ++blocks_;
    }

private:
    // Runs on the starting thread. The result comes from the count and not from the reason for
    // leaving the loop, so a count reached just at the deadline still passes.
    bool await_blocks(int count, double seconds) const {
        const double deadline = nvr_current_time() + seconds;
        while (blocks_ < count && !kill_all_flag && nvr_current_time() < deadline)
            nvr_sleep(POLL_MICROSECONDS);
        return blocks_ >= count;
    }

    SoundRole role_;
    const char* name_;
    const char* label_;
    int column_;
    void (*body_)(SoundTest&);
    // Must be joined before the object goes, since destroying a joinable std::thread terminates
    // the program.
    std::thread thread_;
    Shared<bool> stop_;
    // Written by the stream's thread while the starting thread polls it; start_sound_test resets
    // it only when no thread is running.
    Shared<int> blocks_ = NOT_STARTED;
};

// Waits in two steps, first for the stream to open and then for its blocks, which decides the
// wording of the error. After a failure the thread is still there: start_sound_tests ends it.
bool SoundTest::start_sound_test() {
    // A test that is already running is ended first, because assigning to a joinable std::thread
    // terminates the program. This also makes it harmless to reset the flag and the count.
    end_sound_test();
    stop_ = false;
    blocks_ = NOT_STARTED;
    thread_ = std::thread([this] { body_(*this); });
    const bool started = await_blocks(0, START_PATIENCE);
    // The block rate is read only after the stream has reported itself open. At 4 blocks a second
    // the limit is 1 + 8 / 4 = 3 s.
    if (started &&
        await_blocks(BLOCKS_FOR_SUCCESS, RUN_PATIENCE + BLOCKS_FOR_SUCCESS / snd[role_].interrupt_rate))
        return true;
    if (kill_all_flag)
        return false;
    Page page = Page::cleared(4);
    page.say(format(started ? "FAILED TO RUN THE %s" : "COULD NOT START THE %s", name_), LIGHT_RED);
    if (role_ == RXAD)
        page.say("Set a working input or force no soundcard.", LIGHT_RED);
    page.press_any_key();
    return false;
}

void SoundTest::end_sound_test() {
    // The flag has to be set before the join, as the test loops leave only on it or on
    // kill_all_flag. For a test never started nothing is joined.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void test_rxad(SoundTest& test) {
    // Declared first and so destroyed last, after close_rxad has finished with the ring.
    const PrivateInputRing ring(0.1);
    if (open_rxad() != WaveError::NONE || rxad_open_error != OPEN_OK)
        nvrerr(ERR_INPUT_TEST);
    if (!kill_all_flag && start_rxad())
        test.stream_is_open();
    while (test.running()) {
        if (await_rxad_block()) {
            timf1.publish(snd[RXAD].block_bytes);
            timf1_arrivals.advance(0, snd[RXAD].block_bytes);
            test.count_block();
        }
    }
    close_rxad();
}

/// One block of sidetone while the key is down, else of silence.
void write_sidetone_block(Sidetone& sidetone) {
    sidetone.follow_settings(genparm[GP_OUTPUT_SAMPLING_SPEED]);
    const auto block = daout.storage().subspan(daout.index(daout.written()), snd[RXDA].block_bytes);
    const int channels = rx_da_channels;
    for (int frame = 0; frame < snd[RXDA].block_frames; ++frame) {
        // The oscillator advances only while the key is down.
        const double per_mille = cw_key_down ? sidetone.next() : 0;
        // Eight-bit samples are unsigned and centred on 128: 1000 per mille gives 128 + 126 = 254,
        // and -1000 gives 2. In 16 bits the same peak is 32766.
        if (rx_da_bytes == 1)
            std::fill_n(&block[frame * channels], channels, 128 + saturate<std::int8_t>(0.126 * per_mille));
        else
            std::fill_n(&as_samples<std::int16_t>(block)[frame * channels], channels,
                        saturate<std::int16_t>(32.766 * per_mille));
    }
    daout.publish(snd[RXDA].block_bytes);
}

void test_rxda(SoundTest& test) {
    constexpr int BLOCKS_AHEAD = 3; // few, or the sidetone would lag the key
    genparm[GP_OUTPUT_SAMPLING_SPEED] = std::max(ui.rx_min_da_speed, 8000);
    rx_da_bytes = ui.rx_max_da_bytes;
    rx_da_channels = ui.rx_max_da_channels;
    rxad_block_time = 1;
    open_rxda();

    const SoundStream& stream = snd[RXDA];
    // Sixteen whole blocks. Since the ring is also filled by whole blocks, the span taken in
    // write_sidetone_block does not cross its end.
    std::vector<std::uint8_t> ring(16 * stream.block_bytes, silence_byte(rx_da_bytes));
    daout.attach(ring, static_cast<int>(ring.size()));
    daout.rewind();
    daout_set_roles();
    if (rxda_open_state != OUTPUT_CLOSED)
        test.stream_is_open();
    snd[RXDA].open_flag = SND_OPEN_RUN;

    Sidetone sidetone;
    while (test.running()) {
        // Counts what waits in the ring together with what the device still holds. With blocks of
        // 256 frames nothing is added while 768 or more are pending.
        if (daout_fill() / stream.framesize + rxda_device_frames() >= BLOCKS_AHEAD * stream.block_frames) {
            nvr_sleep(POLL_MICROSECONDS);
            continue;
        }
        write_sidetone_block(sidetone);
        write_rxda();
        test.count_block();
    }
    close_rxda();
    daout.shape(1);
}

/// Keeps the PortAudio callback supplied with silence and counts the blocks that it has taken.
void feed_txda_callback(SoundTest& test) {
    const SoundStream& stream = snd[TXDA];
    const int block_floats = 2 * stream.block_frames; // the ring holds two floats a frame
    // Carries the remainder between passes, because the callback need not take whole blocks: with
    // blocks of 4096 floats, 5000 taken count as one block and leave 904.
    int taken_floats = 0;
    for (int last_read = tx_out.tx_out_rd; test.running();) {
        // Only the write position moves. The ring holds nothing but zeros, so advancing it hands
        // over silence without copying; at most three blocks wait at a time.
        if (tx_out.waiting() <= 2 * block_floats)
            tx_out.tx_out_wr = tx_out.after(tx_out.tx_out_wr, block_floats);
        else
            nvr_sleep(POLL_MICROSECONDS);
        const int read = tx_out.tx_out_rd;
        taken_floats += tx_out.between(last_read, read);
        last_read = read;
        for (; taken_floats >= block_floats; taken_floats -= block_floats)
            test.count_block();
    }
}

void test_txda(SoundTest& test) {
    SoundStream& stream = snd[TXDA];
    stream.framesize = ui.tx_da_channels * ui.tx_da_bytes;
    stream.block_bytes = stream.framesize * round_up_to_power_of_2(static_cast<int>(0.025 * ui.tx_da_speed));
    // Silence for the PortAudio callback, which plays only what it finds in this ring. The transmitter
    // sizes its own ring from tx_out.tx_out_size, so that is left as it was.
    std::vector<float> ring(round_up_to_power_of_2(8 * stream.block_bytes));
    // Restores the size on every way out of the function, while the local ring still exists.
    const ScopeExit keep_size([size = tx_out.tx_out_size] { tx_out.tx_out_size = size; });
    tx_out.tx_out_float = ring;
    tx_out.tx_out_size = static_cast<int>(ring.size());
    tx_out.tx_out_mask = tx_out.tx_out_size - 1;
    tx_out.tx_out_wr = tx_out.tx_out_rd = 0;
    open_txda();
    if (txda_open_error != OPEN_OK)
        nvrerr(ERR_TX_OUTPUT_STREAM);
    test.stream_is_open();

    if (uses_portaudio(TXDA)) {
        // Opening may have chosen longer blocks; the callback keeps off the ring until it runs.
        if (std::ssize(ring) < 8 * 2 * stream.block_frames) {
            ring.assign(round_up_to_power_of_2(8 * 2 * stream.block_frames), 0.0F);
            tx_out.tx_out_float = ring;
            tx_out.tx_out_mask = static_cast<int>(ring.size()) - 1;
        }
        stream.open_flag = SND_OPEN_RUN;
        feed_txda_callback(test);
    } else {
        // A wave device has to be given its silence.
        const std::vector<std::byte> silence(stream.block_bytes);
        // This loop does not sleep, so its pace is set by write_txda.
        while (test.running()) {
            write_txda(silence);
            test.count_block();
        }
    }
    close_txda();
    tx_out.tx_out_float = {};
}

// Indexed by SoundRole, so the rows must stay in the order of those values. TXAD has no row and
// must not be passed to start_sound_tests.
std::array<SoundTest, 3> tests{{
    {RXAD, "RX INPUT", "RXAD", 24, test_rxad},
    {RXDA, "RX OUTPUT", "RXDA", 32, test_rxda},
    {TXDA, "TX OUTPUT", "TXDA", 40, test_txda},
}};

bool has_device_to_test(SoundRole role) {
    return role == RXAD ? rx_input_is_soundcard()
                        : is_soundcard_number(role == RXDA ? ui.rx_da_device_no : ui.tx_da_device_no);
}

} // namespace

bool rx_input_is_soundcard() {
    return is_soundcard_number(ui.rx_ad_device_no) && !net_receives() &&
           (ui.use_extio == 0 || ui.extio_type == EXTIO_TYPE_SOUNDCARD);
}

WaveError try_rx_input() {
    // Outlives the close below, which is made whether or not the opening succeeded.
    const PrivateInputRing ring(0.04);
    const WaveError error = open_rxad(OnFailure::TELL_CALLER);
    close_rxad();
    return error;
}

bool start_sound_tests(std::initializer_list<SoundRole> roles) {
    // Stops at the first failure, so later roles are not started. A role without a sound card
    // counts as passed, and tests left running by an earlier call are not disturbed unless named
    // again.
    const bool all_run = std::ranges::all_of(
        roles, [](SoundRole role) { return !has_device_to_test(role) || tests[role].start_sound_test(); });
    if (!all_run)
        end_sound_tests();
    return all_run;
}

void end_sound_tests() {
    std::for_each(tests.rbegin(), tests.rend(), [](SoundTest& test) { test.end_sound_test(); });
}

} // namespace nivora
