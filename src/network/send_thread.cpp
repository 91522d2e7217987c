/*
 * Sends the station's streams from a thread of its own, paced by the input blocks. For each block
 * net_send_thread() calls net_fill_packets(), which takes raw samples from the block itself and
 * the other streams from their rings. Each stream has a Packetizer, which keeps a partly filled
 * datagram until a later pass completes it; send() then finishes the header and net_write() sends
 * it. Converted data goes through one shared scratch buffer, so a stream must be sent before the
 * next is prepared. All streams of a pass share one time limit, counted from pass_start_.
 */
#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/fg.h"
#include "core/params/genparm.h"
#include "core/params/hg.h"
#include "core/params/run_state.h"
#include "core/platform/clock.h"
#include "core/screen/notices.h"
#include "core/threads/slots.h"
#include "network/network.h"
#include "network/packetizer.h"
#include "network/sockets.h"
#include "streams/block_reader.h"
#include "streams/network_state.h"
#include "streams/sample_packing.h"
#include "wideband/blanker/noise_blanker.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"
#include "wideband/rings/timf2.h"

namespace nivora {
namespace {

bool has_dword_input() {
    return (ui.rx_input_mode & DWORD_INPUT) != 0;
}

// The sign tells the receiver the number format: for two channels, -2 means floats and 2 means
// integers.
std::int8_t channel_code(bool float_data) {
    return static_cast<std::int8_t>(float_data ? -ui.rx_rf_channels : ui.rx_rf_channels);
}

/// Transforms come in bursts, but leave evenly: about `share` with each input block, `step` more when over
/// a transform has piled up, `step` less when the ring is running dry. Gives a multiple of 4.
int even_share(int share, int step, int waiting, int transform) {
    // With share 4096, step 2048 and transforms of 8192, 20000 waiting is more than 12288, so 6144
    // go. With 5000 waiting, 1.5 * 4096 is more than that, so 2048 go.
    if (share + transform < waiting)
        share += step;
    if (1.5 * share > waiting)
        share -= step;
    share &= ~3;
    return share > 0 && waiting > share ? share : 0;
}

/// Sends, with each input block, the matching stretch of every stream that is switched on.
class StreamSender {
public:
    // Runs on the sending thread before its first block. block_bytes_ already has its value from
    // its initializer, which the size of the fft1 ring depends on.
    StreamSender() {
        constexpr int FFT1_RING_TRANSFORMS = 32;
        constexpr int BASEB16_RING_BYTES_PER_HZ = 20;
        if (net_sends(NET_SEND_FFT1)) // in which also several blocks' worth must fit
            fft1_net_buf.configure(FFT1_RING_TRANSFORMS * std::max(fft1_blockbytes, block_bytes_),
                                   fft1_blockbytes);
        if (net_sends(NET_SEND_BASEB16))
            netsend_baseb16_ring.configure(BASEB16_RING_BYTES_PER_HZ * ui.rx_rf_channels *
                                               genparm[GP_OUTPUT_SAMPLING_SPEED],
                                           baseb16_chunk_bytes());
    }

    void net_fill_packets(ByteView block) {
        pass_start_ = nvr_current_time();
        send_raw(block);
        if (net_sends(NET_SEND_FFT1))
            send_fft1();
        if (net_sends(NET_SEND_BASEB16))
            send_baseb16();
        if (net_sends(NET_SEND_BASEB24))
            send_baseb24();
        // The ring is read in the number format that the transform back to timf2 uses; the
        // header's detail says which one it is.
        if (net_sends(NET_SEND_TIMF2) && second_fft_enabled())
            fft1_back_float ? send_timf2(timf2.timf2_float) : send_timf2(timf2.timf2_short);
        if (net_sends(NET_SEND_FFT2) && second_fft_enabled())
            fft2_mmx ? send_fft2(fft2.fft2_short) : send_fft2(fft2.fft2_float);
        note_time(net_fill_maxtime);
        // Comes after note_time(), so that a requested reset also wipes the time of this very
        // pass.
        if (timing_reset_.take())
            net_send_maxtime = net_fill_maxtime = 0;
    }

private:
    std::span<std::uint8_t> scratch(std::size_t bytes) {
        scratch_.resize(bytes);
        return scratch_;
    }

    // The view points into scratch_ and holds only until that buffer is next used. 4096 bytes of
    // 4-byte samples become 3072 when 3 bytes are kept.
    ByteView narrowed(ByteView samples, int kept_bytes) {
        narrow_samples(samples, kept_bytes, scratch(samples.size() / 4 * kept_bytes));
        return scratch_;
    }

    void send_raw(ByteView block) {
        const auto send_unit = [this](StreamId stream, ByteView unit, OffsetScale scale) {
            send(stream, unit, static_cast<int>(unit.size()), scale, [](DatagramHeader& header) {
                header.value = -1;
                header.detail = -1;
            });
        };
        if (net_sends(NET_SEND_RAW16))
            send_unit(STREAM_RAW16, has_dword_input() ? narrowed(block, 2) : block, COUNT_BYTES);
        if (net_sends(NET_SEND_RAW18)) {
            // pack18() reads 4-byte samples; check_send_streams() has refused the start if the
            // input has 2-byte ones.
            pack18(block, scratch(coded_bytes(SampleCoding::PACKED_18, block_bytes_)));
            send_unit(STREAM_RAW18, scratch_, COUNT_BYTES);
        }
        if (net_sends(NET_SEND_RAW24))
            send_unit(STREAM_RAW24, narrowed(block, 3), COUNT_24_BITS_AS_32);
    }

    void send_fft1() {
        // Transforms hold 4-byte floats, so input of 2-byte samples doubles in size. Overlap adds
        // more: a 4096-byte block of 4-byte samples at an interleave ratio of 0.5 calls for 8192
        // bytes.
        const int per_block = saturate(block_bytes_ / (1.0 - interleave_ratio)) * (has_dword_input() ? 1 : 2);
        if (fft1_net_buf.pop(
                scratch(even_share(per_block, block_bytes_ / 2, fft1_net_buf.waiting(), fft1_blockbytes))))
            send(STREAM_FFT1, scratch_, fft1_blockbytes, COUNT_BYTES, [](DatagramHeader&) {});
    }

    bool pop_chunk(NetSendRing& ring) {
        constexpr int RESERVE_BYTES = 32;
        chunk_.resize(ring.chunk_bytes());
        // A chunk goes only while more than 32 bytes would stay behind it: chunks of 1024 bytes
        // need at least 1057 waiting. An empty chunk gives false, which ends the callers' loops.
        return !chunk_.empty() && ring.waiting() > std::ssize(chunk_) + RESERVE_BYTES && ring.pop(chunk_);
    }

    void send_baseb16() {
        while (pop_chunk(netsend_baseb16_ring))
            send(STREAM_BASEB16, chunk_, static_cast<int>(chunk_.size()), COUNT_BYTES,
                 [](DatagramHeader& header) {
                     header.frequency_mhz = 0;
                     header.direction = 1;
                 });
    }

    void send_baseb24() {
        // Values have 4 bytes in the ring and 3 on the wire.
        const auto skip_lost = [this] {
            // Bytes lost in the ring still use up their place on the wire, so the receiver sees a
            // gap of the right length: 4096 lost bytes skip 3072. This runs before every pop, so
            // that the gap is counted ahead of the data that follows it.
            if (const std::int64_t lost = netsend_baseb24_ring.take_gap(); lost > 0)
                packetizers_[STREAM_BASEB24].skip(lost / 4 * 3, netsend_baseb24_ring.chunk_bytes() / 4 * 3,
                                                  COUNT_24_BITS_AS_32);
        };
        for (skip_lost(); pop_chunk(netsend_baseb24_ring); skip_lost()) {
            const ByteView unit = narrowed(chunk_, 3);
            send(STREAM_BASEB24, unit, static_cast<int>(unit.size()), COUNT_24_BITS_AS_32,
                 [](DatagramHeader& header) {
                     header.frequency_mhz = listening_freq_khz / 1000;
                     header.direction = -1;
                 });
        }
    }

    /// A sender more than a whole ring behind takes up again as many rings later at the same place in the
    /// ring, where the stream goes on without a gap of its own.
    template <class Reader>
    static void skip_whole_rings(const Reader& reader, std::int64_t waiting, std::int64_t ring_values,
                                 int values_per_item) {
        // With a ring of 65536 values and 150000 waiting, the reader moves on by two rings, 131072
        // values, and 18928 are left. Dividing by values_per_item turns values into the reader's
        // own steps, which are whole transforms for fft2.
        if (const std::int64_t laps = waiting / ring_values; laps > 0)
            reader.move_to(reader.position() + laps * ring_values / values_per_item);
    }

    /// The weak signal, with the strong one added if the operator wants it.
    template <class Value>
    void send_timf2(std::span<Value> ring) {
        const Timf2ChannelRing::Reader reader = timf2.reader(TIMF2_NETWORK);
        skip_whole_rings(reader, reader.waiting(), timf2.size(), 1);
        // Each sample yields a weak and a strong value, so a 4096-byte block matches 2048 values
        // for 4-byte samples and 4096 for 2-byte ones.
        const int per_block = has_dword_input() ? block_bytes_ / 2 : block_bytes_; // values
        const int waiting = int(reader.waiting());
        // With too much or too little waiting, this pass sends nothing and leaves the reader where
        // it is.
        if (waiting > timf2_send_limit || waiting <= per_block / 2)
            return;

        const float gain = hg_map65_att();
        const float strong_share = hg.map65_strong != 0 ? 1 : 0;
        const int part = twice_rf_channels; // values of the weak or the strong part of a point
        scratch_.clear();
        // Up to a quarter more than a block's worth is taken, so that a small backlog shrinks.
        // Each round uses up the weak and strong parts of one point but writes only their sum,
        // half as many values.
        for (int left = std::min(waiting, per_block + per_block / 4); left > 0; left -= 2 * part) {
            const int point = timf2.index(reader.position());
            for (int i = point; i < point + part; ++i) {
                const float sum = gain * (ring[i] + strong_share * ring[i + part]);
                if constexpr (std::is_integral_v<Value>)
                    append_le<Value>(scratch_, saturate<Value>(sum));
                else
                    append_le<Value>(scratch_, sum);
            }
            reader.advance(2 * part);
        }
        send(STREAM_TIMF2, scratch_, block_bytes_, COUNT_BYTES, [this](DatagramHeader& header) {
            // The sum does not build up, since the Packetizer sets the offset anew when it starts
            // the next datagram.
            header.offset =
                (header.offset + PAYLOAD_BYTES) % block_bytes_; // this stream names the payload's end
            header.value = timf2_sampling_speed;
            header.detail = channel_code(fft1_back_float);
            header.direction = -1;
        });
    }

    template <class Value>
    void send_fft2(std::span<Value> ring) {
        const Fft2Ring::Reader reader = fft2.reader(FFT2_NETWORK);
        // fft2_sent_values_ is subtracted because the reader moves on only after a whole
        // transform, while a pass may stop in the middle of one.
        const auto waiting_values = [&] { return reader.waiting() * fft2_block_floats - fft2_sent_values_; };
        skip_whole_rings(reader, waiting_values(), std::int64_t{fft2.size()} * fft2_block_floats,
                         fft2_block_floats);
        // The share is twice the number of values to send. For a 4096-byte block of 4-byte samples
        // and a ratio of 0.5, the margin gives 9011, halved to 4505 and rounded to 4504, so 2252
        // values go where the block yields 2048.
        const int with_margin = saturate(1.1 * block_bytes_ / (1.0 - fft2_interleave_ratio));
        const int share = even_share(with_margin / (has_dword_input() ? 2 : 1), with_margin / 2,
                                     int(waiting_values()), fft2_block_floats);
        scratch_.clear();
        for (int left = share / 2; left > 0; --left) {
            append_le<Value>(
                scratch_,
                ring[std::size_t(fft2.index(reader.position())) * fft2_block_floats + fft2_sent_values_]);
            if (++fft2_sent_values_ == fft2_block_floats) {
                fft2_sent_values_ = 0;
                reader.advance(1);
            }
        }
        constexpr int WIDTH = sizeof(Value);
        send(STREAM_FFT2, scratch_, fft2_block_floats * WIDTH, {WIDTH, 1}, [](DatagramHeader& header) {
            const bool odd = header.sequence % 2 != 0; // the headers take turns at describing the transform
            header.value =
                odd ? static_cast<float>(genparm[GP_SECOND_FFT_WINDOW]) : timf2_sampling_speed.load();
            header.detail = odd ? static_cast<std::int8_t>(fft2_n) : channel_code(!fft2_mmx);
        });
    }

    /// `complete` adds to each header what is the stream's own.
    template <class Complete>
    void send(StreamId stream, ByteView bytes, int unit_bytes, OffsetScale scale, Complete complete) {
        // The common fields are filled in first, so that `complete` can overrule them, as the
        // baseband does with frequency and direction.
        packetizers_[stream].append(bytes, unit_bytes, scale, [&](Datagram& datagram) {
            datagram.header.frequency_mhz = passband_center_mhz;
            datagram.header.time_ms = block_time_ms;
            datagram.header.direction = static_cast<std::int8_t>(fg.direction);
            complete(datagram.header);
            net_write(net_socket_table.outlets[stream], encode_datagram(datagram));
        });
    }

    /// A congested network gets a fraction of a block's time; after that the datagram is lost.
    void net_write(StreamOutlet& outlet, ByteView datagram) {
        constexpr int NOTICE_ROWS = 7;
        const double block_time = 1.0 / snd[RXAD].interrupt_rate;
        IoStatus status;
        // The first attempt is made however late the pass is. At 50 blocks a second a block lasts
        // 20 ms: the waits are up to 2 ms each, and the datagram is given up once 8 ms of the pass
        // are gone. Its sequence number is already used, so the receiver can tell that it is lost.
        while ((status = outlet.socket.send_to(datagram, outlet.destination).status) ==
               IoStatus::WOULD_BLOCK) {
            if (kill_all_flag || nvr_current_time() - pass_start_ > 0.4 * block_time)
                return;
            Socket::wait_for_any(std::array{Socket::Interest{&outlet.socket, false, true}}, 0.1 * block_time);
        }
        if (status == IoStatus::DONE)
            note_time(net_send_maxtime);
        else
            wg_message(format("NET_WRITE ERROR %d", ++net_write_errors_), NOTICE_ROWS);
    }

    void note_time(Shared<float>& longest) const {
        longest = std::max<float>(longest, static_cast<float>(nvr_current_time() - pass_start_));
    }

    int block_bytes_ = snd[RXAD].block_bytes;
    std::array<Packetizer, STREAM_COUNT> packetizers_;
    Bytes scratch_;
    Bytes chunk_;
    int fft2_sent_values_ = 0; ///< of the transform at the sender's place in fft2
    double pass_start_ = 0;
    int net_write_errors_ = 0;
    RequestWatch timing_reset_{timing_reset_count};
};

} // namespace

void net_send_thread() {
    StreamSender sender;
    BlockReader input;
    // One wake may stand for several blocks, so the inner loop empties the input, looking for a
    // stop request before each block.
    while (await_wake(THREAD_SEND))
        while (input.has_block() && !stop_requested(THREAD_SEND))
            sender.net_fill_packets(input.take_block());
}

} // namespace nivora
