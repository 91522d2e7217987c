#pragma once

#include "core/base/hook.h"
#include "core/base/little_endian.h"
#include "core/base/shared.h"
#include "core/params/network_flags.h"

#include <array>
#include <mutex>

// Where the signal path and the displays meet the network.
namespace nivora {

/// Bytes on their way from a processing thread to the send thread. The ring has its own memory and lock,
/// since the baseband may be rebuilt while the sender is at work.
class NetSendRing {
public:
    /// Empties the ring and makes room for `capacity` bytes, to be taken in chunks of `chunk_bytes`.
    void configure(int capacity, int chunk_bytes);

    /// Appends all of `bytes`, or drops them all and gives false when they do not fit.
    bool push(ByteView bytes);

    template <WireField T>
    bool push_values(std::span<const T> values) {
        return push({reinterpret_cast<const std::uint8_t*>(values.data()), values.size_bytes()});
    }

    /// Takes the oldest bytes to fill `out`, or nothing and gives false when too few are waiting.
    bool pop(std::span<std::uint8_t> out);

    int waiting() const;
    int room() const;
    int chunk_bytes() const;

    /// `bytes` of the stream were lost after what has been pushed so far: the datagrams that would have
    /// carried them are to be missing from the sequence.
    void mark_gap(std::int64_t bytes);
    /// The bytes lost before the next byte to be popped; 0 when none. Each gap is given once.
    std::int64_t take_gap();

private:
    mutable std::mutex lock_;
    Bytes bytes_;
    std::size_t read_ = 0;
    std::size_t waiting_ = 0;
    int chunk_bytes_ = 0;
    std::int64_t popped_total_ = 0; ///< bytes since configure
    std::int64_t gap_at_ = 0;       ///< in popped_total_, where the gap stands
    std::int64_t gap_bytes_ = 0;
};

/// With NET_SEND_FFT1 the wideband thread pushes every transform. The sender configures it.
inline NetSendRing fft1_net_buf;

/// With NET_SEND_BASEB16 the output thread pushes 16-bit frames. The sender configures it.
inline NetSendRing netsend_baseb16_ring;
int baseb16_chunk_bytes();

/// With NET_SEND_BASEB24 the output thread pushes 32-bit frames; see configure_baseb24_stream.
inline NetSendRing netsend_baseb24_ring;

/// Frames a second in netsend_baseb24_ring.
inline Shared<double> netsend_baseb24_rate;

/// Sizes netsend_baseb24_ring. The baseband set-up calls it whenever it has chosen its rate (Hz).
void configure_baseb24_stream(double baseband_rate);

/// Tells the sending station what this one listens to. Does nothing unless the input is the network.
inline Hook<void()> net_send_listen_freq;

/// block_time_ms at the last such report.
inline Shared<int> listen_freq_sent_ms;

/// For the input thread: repeats the report every 1.5 s, since the sender forgets a silent station.
void renew_listen_freq_report();

/// The longest time in seconds, since the last timing reset, from the start of a pass of the send thread to
/// a datagram's departure, and to the end of the pass.
inline Shared<float> net_send_maxtime;
inline Shared<float> net_fill_maxtime;

inline constexpr int MAX_NET_FREQS = 32;

/// The screen columns of the frequencies that other stations listen to, or -1. Written by the server thread.
inline std::array<Shared<int>, MAX_NET_FREQS> net_marker_x;

} // namespace nivora
