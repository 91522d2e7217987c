/*
 * Opens the receiver's input, fetches its blocks and announces each one until THREAD_RXAD is told
 * to stop. open_cards tells the two paths apart: above 0 the thread reads the wave devices itself,
 * at 0 it waits for blocks that arrive in timf1 by other means, such as the PortAudio callback. An
 * opening has to be followed by start_rxad before blocks are awaited, and by close_rxad before the
 * next opening. The input thread has both the opening and the closing done through Sys commands.
 */
#include "streams/sound/rx_input.h"

#include "core/base/scope_exit.h"
#include "core/params/device_codes.h"
#include "core/params/network_flags.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/threads/events.h"
#include "core/threads/kill.h"
#include "core/threads/slots.h"
#include "core/threads/sys_command.h"
#include "streams/input_block.h"
#include "streams/rate_meter.h"
#include "streams/sound/notices.h"
#include "streams/sound/pa_streams.h"
#include "streams/sound/wave_streams.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int ERR_24_BIT_INPUT = 1157;
constexpr int ERR_SECOND_CARD_OPEN = 1228;
constexpr int ERR_PORTAUDIO_INPUT = 1419;
constexpr int ERR_INPUT_CARD_GONE = 1420;
constexpr int ERR_INPUT_START = 1426;
constexpr int ERR_SECOND_CARD_START = 1427;
constexpr int ERR_INPUT_ALREADY_OPEN = 869233;

constexpr double QUEUE_SECONDS = 1.0;
constexpr double BLOCK_PATIENCE = 0.1; // s between two looks at the command word
constexpr int FEWEST_PERIODS = 4;      // in the card's queue

/// One of the cards that make up the input. With two, each delivers its half of every frame.
struct Card {
    WaveStream device;
    std::vector<std::byte> half_block;
    // True while half_block holds a block that has not yet been merged with the other card's.
    bool has_block = false;
};

std::array<Card, 2> cards;
int open_cards = 0;

bool samples_come_from_extio() {
    return ui.use_extio != 0 && ui.extio_type != EXTIO_TYPE_SOUNDCARD;
}

/// A card that cannot serve at a run's start ends only the run: the operator can mend it from the main menu.
void refuse(OnFailure on_failure, int code) {
    // TELL_CALLER matches neither branch, so that the returned error is then the only sign.
    if (on_failure == OnFailure::FATAL)
        nvrerr(code);
    else if (on_failure == OnFailure::END_RUN)
        end_run_for(code);
}

void close_cards() {
    for (Card& card : cards)
        card.device.close();
    open_cards = 0;
}

WaveError open_wave_input(OnFailure on_failure) {
    const bool wide = (ui.rx_input_mode & DWORD_INPUT) != 0;
    const bool extensible = (ui.native_alsa & EXTENSIBLE_RXAD) != 0;
    if (wide && !extensible) {
        // Here TELL_CALLER is raised to FATAL, since the settings contradict each other whatever
        // the card can do. Only END_RUN keeps its milder effect.
        refuse(on_failure == OnFailure::END_RUN ? on_failure : OnFailure::FATAL, ERR_24_BIT_INPUT);
        return WaveError::BAD_FORMAT;
    }
    const std::vector<int> numbers = rx_card_numbers();
    const int count = std::ssize(numbers);
    // With two cards the larger number decides, as both have to be in the list.
    if (std::ranges::max(numbers) >= std::ssize(wave_devices(WaveDirection::CAPTURE))) {
        refuse(on_failure, ERR_INPUT_CARD_GONE);
        return WaveError::BAD_DEVICE;
    }
    // Each card carries its share of the channels: four channels on two cards make two each.
    const auto format = set_waveformat(ui.rx_ad_channels / count, wide ? 24 : 16, extensible, ui.rx_ad_speed);
    if (!format)
        return WaveError::BAD_FORMAT;

    const SoundStream& stream = snd[RXAD];
    // Has to come before the loop: the open call takes no_of_blocks from it, and
    // rxad_period_frames reads the tot_frames that it sets.
    set_queue_length(RXAD, input_queue_blocks(RXAD, ui.rx_ad_speed, QUEUE_SECONDS));
    for (int n = 0; n < count; ++n) {
        const WaveError error =
            cards[n].device.open(WaveDirection::CAPTURE, numbers[n], *format, stream.block_frames,
                                 stream.no_of_blocks, rxad_period_frames(ui.rx_ad_speed));
        if (error != WaveError::NONE) {
            // Closes the first card too when the second fails, and leaves open_cards at 0, so that
            // a later open_rxad is not turned away as already open.
            close_cards();
            refuse(on_failure, n == 0 ? input_refusal_code(error) : ERR_SECOND_CARD_OPEN);
            return error;
        }
        cards[n].half_block.resize(stream.block_bytes / 2);
        cards[n].has_block = false;
    }
    open_cards = count;
    return WaveError::NONE;
}

// When one card is late this returns false, but a half that has been read stays in its half_block
// with has_block set. The next call then waits only for the missing half, and the two cards stay
// in step.
bool read_two_cards(std::span<std::byte> block) {
    for (Card& card : cards)
        if (!card.has_block &&
            !(card.has_block = read_wave_block(RXAD, card.device, card.half_block, BLOCK_PATIENCE)))
            return false;

    // With a framesize of 8, four bytes of the first card are followed by four of the second,
    // frame after frame.
    const std::size_t half_frame = snd[RXAD].framesize / 2;
    auto out = block.begin();
    for (std::size_t at = 0; at < block.size() / 2; at += half_frame)
        for (const Card& card : cards)
            out = std::copy_n(&card.half_block[at], half_frame, out);
    for (Card& card : cards)
        card.has_block = false;
    return true;
}

// The event only cuts the wait short. The answer comes from the count of arrivals, so a wake-up
// without a block gives false.
bool await_callback_block() {
    if (timf1_arrivals.waiting(0) == 0)
        nvr_await_event(EV_PA_RX_INPUT, BLOCK_PATIENCE);
    show_posted_notices();
    return timf1_arrivals.waiting(0) != 0;
}

/// Whether the cards hold the next block already, so that the one just read can wait to be announced with it.
bool rxad_block_waiting() {
    // The test of open_cards is needed because all_of over no cards would be true.
    return open_cards > 0 && std::all_of(cards.begin(), cards.begin() + open_cards, [](Card& card) {
               return card.has_block || card.device.block_waiting();
           });
}

/// The first blocks wake the screen thread, so it has to be there.
bool await_screen_thread() {
    while (thread_started(THREAD_SCRE) && thread_status_flag[THREAD_SCRE] <= THREAD_STATUS_STARTING &&
           keep_running(THREAD_RXAD))
        nvr_sleep(10'000);
    return keep_running(THREAD_RXAD);
}

} // namespace

int rxad_period_frames(int rate) {
    const SoundStream& stream = snd[RXAD];
    if (ui.tx_enable != 0 || net_sends())
        return 0;
    // A minimum rate of 0 counts as 1, which avoids a division by zero.
    const int longest = rate / std::max(ui.min_dma_rate, 1);
    int blocks = 1;
    // At 96000 frames/s with a minimum rate of 10, longest is 9600. Blocks of 1024 in a queue of
    // 32768 grow to 8 per period: 9 would still fit in 9600, but 4 x 9216 is more than the queue
    // holds.
    while ((blocks + 1) * stream.block_frames <= longest &&
           (blocks + 1) * stream.block_frames * FEWEST_PERIODS <= stream.tot_frames)
        ++blocks;
    return blocks == 1 ? 0 : blocks * stream.block_frames;
}

std::vector<int> rx_card_numbers() {
    // A stored 1026 is 4 x 256 + 2, so cards 2 and 3. A plain 5 gives second = -1, so card 5
    // alone.
    const int first = ui.rx_ad_device_no % SECOND_CARD_FACTOR;
    const int second = ui.rx_ad_device_no / SECOND_CARD_FACTOR - 1;
    return second < 0 ? std::vector{first} : std::vector{first, second};
}

WaveError open_rxad(OnFailure on_failure) {
    rxad_open_error = OPEN_OK;
    if (open_cards != 0) {
        nvrerr(ERR_INPUT_ALREADY_OPEN);
        return WaveError::BUSY;
    }
    if (samples_come_from_extio())
        return WaveError::NONE;
    if (!uses_portaudio(RXAD))
        return open_wave_input(on_failure);
    if (!pa_open_rxad() && on_failure == OnFailure::END_RUN)
        end_run_for(rxad_open_error == OPEN_BUSY ? input_refusal_code(WaveError::BUSY) : ERR_PORTAUDIO_INPUT);
    // Also reached when PortAudio failed, so a caller has to look at rxad_open_error as well as at
    // this value.
    return WaveError::NONE;
}

// Needs no record of how the input was opened, since pa_close_stream passes over a stream that is
// not open through PortAudio.
void close_rxad() {
    pa_close_stream(RXAD);
    close_cards();
}

bool start_rxad(OnFailure on_failure) {
    for (int n = 0; n < open_cards; ++n) {
        if (!cards[n].device.start()) {
            refuse(on_failure, n == 0 ? ERR_INPUT_START : ERR_SECOND_CARD_START);
            return false;
        }
    }
    // Set once the cards run. Without cards the loop does nothing, and this flag is all that
    // starting means.
    snd[RXAD].open_flag = SND_OPEN_RUN;
    return true;
}

bool await_rxad_block() {
    if (open_cards == 0)
        return await_callback_block();
    // A single card is read straight into this block; two cards go through their half blocks
    // first.
    const auto block = std::as_writable_bytes(rxin_block());
    return open_cards == 1 ? read_wave_block(RXAD, cards[0].device, block, BLOCK_PATIENCE)
                           : read_two_cards(block);
}

void rxad_sound_thread() {
    // A card that cannot be opened has ended the run by then.
    sys_command_wait(SYS_COMMAND_OPEN_RX_INPUT);
    // Through the Sys thread, so that it cannot overtake an opening that a kill has left under way.
    const ScopeExit close_input([] { sys_command_wait(SYS_COMMAND_CLOSE_RX_INPUT); });
    // Any return from here on still closes the input, through close_input.
    if (mode_result != RESULT_NONE || !await_screen_thread() || !start_rxad(OnFailure::END_RUN))
        return;

    // Asked once and kept, so that the thread is stopped at the end exactly when it was started
    // here, even if the hook's answer changes during the run.
    const bool polls_hardware = hardware_needs_polling();
    if (polls_hardware)
        nvr_start_thread(THREAD_HWAR);
    start_screen_pacing();

    RateMeter rate;
    while (keep_running(THREAD_RXAD)) {
        if (await_rxad_block()) {
            rate.count_block();
            rx_input_block_done(rxad_block_waiting());
        }
    }
    if (polls_hardware)
        stop_thread(THREAD_HWAR);
}

} // namespace nivora
