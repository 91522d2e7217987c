/*
 * Emulates a receiver that talks over a byte pipe. Each write is obeyed at once and its answer
 * queued; a run command also starts the pump, whose thread adds sample blocks to the same queue.
 * Reads drain that queue, so answers and samples arrive interleaved in one stream, and the reader
 * has to tell them apart by their headers.
 */
#include "fake_radio.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>

// An SDR-IQ behind the D2XX library, or an SDR-14 while the file radio_sdr14 exists. The file radio_overrun
// makes it garble one header.
using std::int32_t, std::uint8_t;

namespace {

Tuner tuner;
Pump pump;
// Guards the queue, which the pump's thread fills while the program's thread reads it.
std::mutex queue_mutex;
std::deque<uint8_t> queue;
std::uint32_t registers[0x310];

const char* model() {
    return setting("radio_sdr14") != 0 ? "SDR-14" : "SDR-IQ";
}

void to_host(const void* data, std::size_t count) {
    const std::lock_guard lock(queue_mutex);
    queue.insert(queue.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
}

void answer(int item, const std::string& parameters) {
    // The first byte counts the whole message, header included: item 5 with one parameter byte
    // 0x0B goes out as 5, 0, 5, 0, 0x0B.
    const std::string message =
        std::string{static_cast<char>(4 + parameters.size()), 0, static_cast<char>(item), 0} + parameters;
    to_host(message.data(), message.size());
}

void send_block() {
    auto words = tuner.take<std::int16_t>(2048, 4000);
    if (words.empty())
        return;
    // One header word goes before 4096 sample words, 8194 bytes in all. Removing the file succeeds
    // once, so a single block gets the wrong header.
    words.insert(words.begin(), std::remove("radio_overrun") == 0 ? 0x1234 : INT16_MIN);
    to_host(words.data(), 2 * words.size());
}

void set_state(bool run) {
    // Stopping waits for the old thread to finish, so the rate and the tuner's clock don't change
    // under it, even when a run follows a run.
    pump.stop();
    note(run ? "run" : "idle");
    if (!run)
        return;
    note("taps %u from %u, middle %u, reset %u", registers[0x30C] + 1, registers[0x30B], registers[128],
         registers[0x300]);
    // Each register holds its divisor less one: 9, 9 and 3 divide by 400 and give about 166667 Hz.
    tuner.rate = 66666666.66 / ((registers[0x306] + 1) * (registers[0x308] + 1) * (registers[0x30A] + 1));
    tuner.restart();
    pump.start(send_block);
}

void obey(const uint8_t* message, int length) {
    const auto word_at = [&](int at) {
        std::uint32_t word = 0;
        std::memcpy(&word, message + at, sizeof word);
        return word;
    };
    // The kind of message is in the top three bits of the second byte; 0x60 is kind 3, which gets
    // no answer.
    const int type = message[1] >> 5;
    if (type == 3)
        return;
    const int item = message[2] | message[3] << 8;
    if (type == 5) {
        registers[item] = word_at(4);
        return to_host("\x03\x60\x01", 3);
    }
    if (type == 1) {
        answer(5, "\x0B"); // a status that nobody asked for
        // The length of 7 takes in the terminating zero of the six-letter model name.
        return answer(item, item == 1 ? std::string(model(), 7) : item == 2 ? "AB123" : "\x68");
    }
    if (item == 0x18)
        set_state(message[5] == 2);
    if (item == 0x20)
        note("frequency %.0f", tuner.frequency = word_at(5));
    if (item == 0x38)
        note("gain %d %d", message[4], message[5]);
    // A setting is confirmed by sending its own parameters back.
    answer(item, std::string(message + 4, message + length));
}

} // namespace

extern "C" {

// clang-format off
int FT_OpenEx(const char* description, int, void** handle) { *handle = &tuner; return absent() || std::strcmp(description, model()); }
// The pump goes first, or its thread could still add to the queue while it is being emptied.
int FT_Close(void*) { pump.stop(); queue.clear(); return note("close"); }
int FT_SetTimeouts(void*, int32_t, int32_t) { return 0; }
int FT_SetResetPipeRetryCount(void*, int32_t) { return 0; }
int FT_ResetDevice(void*) { return 0; }
int FT_Write(void*, const uint8_t* message, int32_t length, int32_t* written) { obey(message, *written = length); return 0; }
// clang-format on

int FT_GetQueueStatus(void*, int32_t* waiting) {
    const std::lock_guard lock(queue_mutex);
    *waiting = static_cast<int32_t>(queue.size());
    return 0;
}

// Hands over at most 3000 bytes, and fewer if the queue is short, so one sample block takes at
// least three reads and the caller must join the pieces.
int FT_Read(void*, uint8_t* buffer, int32_t wanted, int32_t* count) {
    const std::lock_guard lock(queue_mutex);
    *count = std::min({wanted, static_cast<int32_t>(queue.size()), 3000});
    std::copy_n(queue.begin(), *count, buffer);
    queue.erase(queue.begin(), queue.begin() + *count);
    return 0;
}
}
