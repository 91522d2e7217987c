#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/fg.h"
#include "core/params/run_state.h"
#include "core/screen/notices.h"
#include "core/screen/text.h"
#include "core/threads/slots.h"
#include "network/network.h"
#include "network/reassembler.h"
#include "network/sockets.h"
#include "streams/input_block.h"
#include "streams/rate_meter.h"
#include "streams/sample_packing.h"
#include "streams/sound/snd.h"
#include "wideband/rings/fft1.h"

#include <cmath>

namespace nivora {
namespace {

/// The next datagram of the sender's, if one comes within a moment.
std::optional<Datagram> net_read_packet() {
    constexpr double LONGEST_WAIT = 0.1;                // s
    std::array<std::uint8_t, DATAGRAM_BYTES + 1> bytes; // one more, to tell a longer datagram
    Endpoint origin;
    const IoResult result = net_socket_table.inlet.receive_from(bytes, origin, LONGEST_WAIT);
    if (!result.done() || origin.address != net_sender.address)
        return std::nullopt;
    if (result.bytes == DATAGRAM_BYTES)
        return decode_datagram(bytes);
    text_at_cell(0, 10, format("NET RX ERROR. Received %d  Expected %d", int(result.bytes), DATAGRAM_BYTES));
    text_at_cell(0, 11, "Incompatible Nivora version?");
    return std::nullopt;
}

/// A tuning that no receiver can have is not followed, and is said where a datagram of the wrong size is.
void follow_sender_tuning(const DatagramHeader& header) {
    const int direction = header.direction;
    if (calib_run_flag)
        return;
    if (!header.has_usable_tuning()) {
        text_at_cell(0, 12,
                     format("NET RX ERROR. Centre frequency %g MHz, direction %d ignored   ",
                            header.frequency_mhz, direction));
        return;
    }
    if (header.frequency_mhz == fg.center_freq && direction == fg.direction &&
        direction == passband_direction)
        return;
    fg.direction = passband_direction = direction;
    set_center_freq(header.frequency_mhz, {.place = true});
}

/// The first two are let pass: a stream seldom starts cleanly.
void show_net_error(int net_error_count) {
    constexpr int FORGIVEN = 2;
    constexpr int NOTICE_ROWS = 3;
    if (net_error_count > FORGIVEN)
        wg_message(format("Network error %d", net_error_count - FORGIVEN), NOTICE_ROWS);
}

void receive_until_stopped(ThreadSlot slot, Reassembler stream) {
    // What has queued up while the run was being set up is stale, and would come as one burst.
    constexpr int LONGEST_QUEUE = 1000;
    std::array<std::uint8_t, 1> ignored;
    for (int i = 0; i < LONGEST_QUEUE && net_socket_table.inlet.receive(ignored).done(); ++i) {
    }

    start_screen_pacing();
    int net_error_count = 0;
    while (keep_running(slot)) {
        const std::optional<Datagram> datagram = net_read_packet();
        if (!datagram)
            continue;
        follow_sender_tuning(datagram->header);
        if (!stream.take(*datagram))
            show_net_error(++net_error_count);
    }
}

struct WireCoding {
    SampleCoding coding;
    OffsetScale scale;
};

WireCoding wire_coding() {
    switch (net_sender.stream) {
    case STREAM_RAW18: return {SampleCoding::PACKED_18, COUNT_BYTES};
    case STREAM_RAW24:
    case STREAM_BASEB24: return {SampleCoding::INT_24, COUNT_24_BITS_AS_32};
    case STREAM_TIMF2:
        if (net_sender.first_header.detail < 0)
            return {SampleCoding::FLOAT_32, COUNT_BYTES_OF_32_BITS};
        [[fallthrough]];
    default: return {SampleCoding::INT_16, COUNT_BYTES_OF_16_BITS};
    }
}

/// Unlike the floats of a file, those of timf2 are on the scale of a 24-bit sample.
void decode_timf2_floats(ByteView floats, std::span<std::uint8_t> block) {
    for (std::size_t offset = 0; offset < block.size(); offset += sizeof(float))
        put_le<std::int32_t>(block, offset, saturate<std::int32_t>(256.0 * get_le<float>(floats, offset)));
}

/// Live input: the transform goes in whether its readers have kept up or not.
void store_transform(ByteView bytes) {
    const Fft1Ring::Position position = fft1.written();
    fft1.begin(1);
    const std::span<float> floats = as_floats(fft1_transform(position));
    for (std::size_t i = 0; i < floats.size(); ++i) {
        const auto value = get_le<float>(bytes, i * sizeof(float));
        floats[i] = std::isfinite(value) ? value : 0;
    }
    fft1.publish(1); // which wakes whoever sleeps for the transform
}

} // namespace

void net_rx_thread() {
    const WireCoding wire = wire_coding();
    const int gap_limit =
        wire.coding == SampleCoding::PACKED_18 ? fft1_blockbytes * 36 / 32 : 2 * fft1_blockbytes;
    RateMeter rate;
    const auto hand_on = [&](ByteView unit) {
        if (wire.coding == SampleCoding::FLOAT_32)
            decode_timf2_floats(unit, rxin_block());
        else
            decode_samples(wire.coding, unit, rxin_block());
        rx_input_block_done();
        rate.count_block();
    };
    receive_until_stopped(THREAD_RXRN,
                          {coded_bytes(wire.coding, snd[RXAD].block_bytes), wire.scale, gap_limit, hand_on});
}

void net_rx_fft1_thread() {
    const int frames_per_transform = fft1_new_points * ((ui.rx_input_mode & IQ_DATA) != 0 ? 1 : 2);
    RateMeter rate;
    int frames = 0;
    const auto hand_on = [&](ByteView transform) {
        store_transform(transform);
        // The rest of the program tells the time by the input blocks, so count those that the sender had.
        for (frames += frames_per_transform; frames >= snd[RXAD].block_frames;
             frames -= snd[RXAD].block_frames) {
            rx_remote_block_done();
            rate.count_block();
        }
    };
    receive_until_stopped(THREAD_RXFN,
                          {fft1_blockbytes, COUNT_BYTES_OF_32_BITS, 2 * fft1_blockbytes, hand_on});
}

} // namespace nivora
