#pragma once

#include "core/base/little_endian.h"
#include "network/datagram.h"
#include "streams/input_format.h"

#include <initializer_list>
#include <optional>

// The TCP channel on which a receiving station asks a sending one about its streams, and tells what it
// listens to. A message is two 32-bit words, a code and a value. docs/network.md has the answers.
namespace nivora {

inline constexpr int CONTROL_PORT = 49812;
inline constexpr int CONTROL_MESSAGE_BYTES = 8;

enum NetMessage : std::int32_t {
    NETMSG_REMOVE_FREQ = 41567,
    NETMSG_LISTEN_FREQ = 41651,
    NETMSG_FREQ_LIST = 41652, ///< the value counts the frequencies that follow
    NETMSG_GET_FILTER_CORR = 41653,
    NETMSG_GET_IQ_CORR = 41654,
    NETMSG_GET_FFT1_INFO = 41655,
    NETMSG_GET_RAW_INFO = 41656,
    NETMSG_GET_BASEB16_INFO = 41658,
    NETMSG_GET_BASEB24_INFO = 41659,
    NETMSG_SET_FREQ = 41660, ///< Hz
    NETMSG_GET_TIMF2_INFO = 41661,
};

/// Listening frequencies travel in millihertz above the low edge of the band.
using MilliHz = std::int32_t;
inline constexpr MilliHz NOT_LISTENING = -1;
inline constexpr int MAX_LISTED_FREQS = 15;

/// NOT_LISTENING for a negative frequency, and for one too high for the word.
MilliHz to_millihertz(double hz);

Bytes wire_words(std::initializer_list<std::int32_t> words);

/// The answer to the four requests that describe a stream.
struct StreamDescription {
    static constexpr int BYTES = 32;

    InputFormat format;
    int unit_bytes = 0; ///< of an input block or a chunk, as timf1 would hold it
    int fft1_size = 0;  ///< these three only in the description of the raw input
    int fft1_n = 0;
    int fft1_window = 0;

    Bytes encode() const;

    /// As the receiver of `stream` is to understand it; nothing when no sender could have meant it.
    static std::optional<StreamDescription> decode(ByteView answer, StreamId stream);
};

} // namespace nivora
