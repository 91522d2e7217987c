#include "hardware/sdr14/sdr14_link.h"

#include "core/platform/clock.h"
#include "hardware/receivers/device_text.h"
#include "hardware/receivers/dialogue.h"
#include "hardware/receivers/input_loop.h"
#include "streams/sound/setup_log.h"

#include <utility>

namespace nivora {
namespace {

constexpr double SILENCE_LIMIT_S = 12.75;
constexpr int HEADER_BYTES = 2;
constexpr int LONGEST_REPLY = 73;

[[noreturn]] void fail(const std::string& message) {
    setup_log("open_sdr14() returned an error.\n");
    throw_message(10, 10, message);
}

} // namespace

Sdr14Link::Sdr14Link() {
    if (!library_.loaded()) {
        setup_log("open_sdr14() returned an error.\n");
        throw_library_failure(library_);
    }
    setup_log(format("File %s loaded.\n", library_.path().c_str()));
    if (!library_.FT_OpenEx)
        fail("Could not find FT_OpenEx");
    if (!library_.usable())
        fail("Entry points are missing in " + library_.path());
}

bool Sdr14Link::open() {
    constexpr int BY_DESCRIPTION = 2;
    constexpr int TIMEOUT_MS = 500;
    for (const char* description : {"SDR-14", "SDR-IQ"}) {
        if (library_.FT_OpenEx(description, BY_DESCRIPTION, &handle_) != 0)
            continue;
        open_ = true;
        setup_log(format("%s open OK\n", description));
        if (library_.FT_ResetDevice(handle_) == 0 && library_.FT_SetResetPipeRetryCount(handle_, 100) == 0 &&
            library_.FT_SetTimeouts(handle_, TIMEOUT_MS, TIMEOUT_MS) == 0) {
            setup_log("open_sdr14() sucessful.\n");
            return true;
        }
        close();
    }
    setup_log(format("Could not open any of %s or %s\n", "SDR-14", "SDR-IQ"));
    return false;
}

void Sdr14Link::close() {
    if (std::exchange(open_, false))
        library_.FT_Close(handle_);
}

void Sdr14Link::write(ByteView message) const {
    constexpr int MOST_TRIES = 25;
    for (int tries = 0; tries < MOST_TRIES; ++tries) {
        const auto offered = static_cast<D2xxLibrary::Count>(message.size());
        D2xxLibrary::Count written = 0;
        if (library_.FT_Write(handle_, message.data(), offered, &written) != 0)
            return;
        message = message.subspan(std::clamp(written, 0, offered));
        if (message.empty() || input_stopping())
            return;
        nvr_yield();
    }
}

bool Sdr14Link::read_until(std::span<std::uint8_t> bytes, double deadline, bool heed_stop) const {
    // Asking only for what is queued keeps FT_Read from blocking.
    while (!bytes.empty()) {
        D2xxLibrary::Count queued = 0, count = 0;
        if (library_.FT_GetQueueStatus(handle_, &queued) != 0)
            return false;
        const auto wanted = std::min(queued, static_cast<D2xxLibrary::Count>(bytes.size()));
        if (wanted > 0 && library_.FT_Read(handle_, bytes.data(), wanted, &count) != 0)
            return false;
        if (count > 0) {
            bytes = bytes.subspan(std::min(count, wanted));
            continue;
        }
        if (heed_stop)
            abandon_if_stopping();
        if (nvr_current_time() > deadline)
            return false;
        nvr_sleep(5'000);
    }
    return true;
}

bool Sdr14Link::read(std::span<std::uint8_t> bytes) const {
    return read_until(bytes, nvr_current_time() + SILENCE_LIMIT_S, true);
}

std::optional<std::uint16_t> Sdr14Link::read_header() const {
    std::array<std::uint8_t, HEADER_BYTES> header;
    return read(header) ? std::optional(get_le<std::uint16_t>(header, 0)) : std::nullopt;
}

std::optional<Sdr14Link::Reply> Sdr14Link::read_message(double deadline, bool heed_stop) const {
    Bytes bytes(HEADER_BYTES);
    if (!read_until(bytes, deadline, heed_stop))
        return std::nullopt;
    const auto header = get_le<std::uint16_t>(bytes, 0);
    bytes.resize(static_cast<std::size_t>(sdr14_body_bytes(header)));
    if (!read_until(bytes, deadline, heed_stop))
        return std::nullopt;
    return sdr14_reply(header, bytes);
}

std::optional<Sdr14Link::Reply> Sdr14Link::get_reply() const {
    abandon_if_stopping();
    return read_message(nvr_current_time() + SILENCE_LIMIT_S, true);
}

Bytes Sdr14Link::request(ControlItem item, std::initializer_list<std::uint32_t> parameters) const {
    constexpr int MOST_READS = 4;
    for (int reads = 0; reads < MOST_READS; ++reads) {
        // The name is asked for first, of a unit that may be in any state, and so it is asked for again.
        if (reads == 0 || item == ITEM_TARGET_NAME)
            write(control_message(MESSAGE_REQUEST, item, parameters));
        std::optional<Reply> reply = get_reply();
        if (!reply)
            break;
        if (reply->item == item)
            return std::move(reply->parameters);
    }
    return {};
}

std::string Sdr14Link::request_text(ControlItem item) const {
    const Bytes text = request(item);
    return device_text(text.data(), text.size());
}

void Sdr14Link::stop() {
    if (!open_)
        return;
    write(sdr14_state_message(RECEIVER_IDLE));
    const double deadline = nvr_current_time() + 0.1;
    while (nvr_current_time() <= deadline)
        if (const std::optional<Reply> reply = read_message(deadline, false);
            !reply || reply->item == ITEM_RECEIVER_STATE)
            break;
    close();
}

int sdr14_body_bytes(std::uint16_t header) {
    return header == SDR14_BLOCK_HEADER ? SDR14_BLOCK_BYTES
                                        : std::max(0, (header & MESSAGE_LENGTH_MASK) - HEADER_BYTES);
}

Sdr14Link::Reply sdr14_reply(std::uint16_t header, ByteView body) {
    // An answer's type bits are 0, so its header is its length.
    if (header <= MESSAGE_HEAD_BYTES || header > LONGEST_REPLY ||
        body.size() != header - std::size_t{HEADER_BYTES})
        return {};
    return {get_le<std::uint16_t>(body, 0), Bytes(body.begin() + 2, body.end())};
}

Bytes sdr14_state_message(ReceiverState state, bool direct_input) {
    return set_item(ITEM_RECEIVER_STATE, direct_input ? 0x80 : 0x81, state, 0, 0);
}

} // namespace nivora
