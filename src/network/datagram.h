#pragma once

#include "core/base/little_endian.h"
#include "core/params/network_flags.h"
#include "streams/input_format.h"

#include <array>
#include <cmath>

// The UDP datagram that all eight streams share. docs/network.md has the layout.
namespace nivora {

inline constexpr int DATAGRAM_HEADER_BYTES = 24;
inline constexpr int PAYLOAD_BYTES = 1392; ///< whole frames of every format but the 18-bit one
inline constexpr int DATAGRAM_BYTES = DATAGRAM_HEADER_BYTES + PAYLOAD_BYTES;

struct DatagramHeader {
    double frequency_mhz = 0;
    std::int32_t time_ms = 0;
    float value = 0;         ///< its meaning depends on the stream
    std::int32_t offset = 0; ///< where the payload lies in the stream's unit: a block, transform or chunk
    std::uint16_t sequence = 0;
    std::int8_t detail = 0; ///< likewise the stream's own
    std::int8_t direction = 0;

    bool has_usable_tuning() const {
        return is_possible_center_freq(frequency_mhz) && (direction == 1 || direction == -1);
    }
};

struct Datagram {
    DatagramHeader header;
    std::array<std::uint8_t, PAYLOAD_BYTES> payload{};
};

std::array<std::uint8_t, DATAGRAM_BYTES> encode_datagram(const Datagram& datagram);

/// `bytes` is DATAGRAM_BYTES long.
Datagram decode_datagram(ByteView bytes);

/// In the order of their ports, counted from the base port.
enum StreamId {
    STREAM_RAW16,
    STREAM_RAW18,
    STREAM_RAW24,
    STREAM_FFT1,
    STREAM_TIMF2,
    STREAM_FFT2,
    STREAM_BASEB16,
    STREAM_BASEB24,
    STREAM_COUNT
};

struct StreamInfo {
    const char* name;
    int send_flag;
    int receive_flag; ///< 0: only other programs take it
};

inline constexpr std::array<StreamInfo, STREAM_COUNT> net_streams{{
    {"RAW16", NET_SEND_RAW16, NET_RECEIVE_RAW16},
    {"RAW18", NET_SEND_RAW18, NET_RECEIVE_RAW18},
    {"RAW24", NET_SEND_RAW24, NET_RECEIVE_RAW24},
    {"FFT1", NET_SEND_FFT1, NET_RECEIVE_FFT1},
    {"TIMF2", NET_SEND_TIMF2, NET_RECEIVE_TIMF2},
    {"FFT2", NET_SEND_FFT2, 0},
    {"BASEBAND16", NET_SEND_BASEB16, NET_RECEIVE_BASEB16},
    {"BASEBAND24", NET_SEND_BASEB24, NET_RECEIVE_BASEB24},
}};

/// How a stream's offset field counts: by `offset_step` for every `payload_step` bytes of payload.
struct OffsetScale {
    int payload_step;
    int offset_step;
};

inline constexpr OffsetScale COUNT_BYTES{1, 1};
inline constexpr OffsetScale COUNT_BYTES_OF_16_BITS{2, 2};
inline constexpr OffsetScale COUNT_BYTES_OF_32_BITS{4, 4};
inline constexpr OffsetScale COUNT_24_BITS_AS_32{3, 4};

} // namespace nivora
