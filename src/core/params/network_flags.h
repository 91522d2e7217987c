#pragma once

#include "core/params/ui.h"

// The bits of ui.network_flag: any number of streams to send in its low half, one to receive in its high
// half.
namespace nivora {

inline constexpr int NET_SEND_RAW16 = 0x01;
inline constexpr int NET_SEND_RAW18 = 0x02;
inline constexpr int NET_SEND_RAW24 = 0x04;
inline constexpr int NET_SEND_FFT1 = 0x08;
inline constexpr int NET_SEND_TIMF2 = 0x10;
inline constexpr int NET_SEND_FFT2 = 0x20;
inline constexpr int NET_SEND_BASEB16 = 0x40;
inline constexpr int NET_SEND_BASEB24 = 0x80;
inline constexpr int NET_SEND_RAW = NET_SEND_RAW16 | NET_SEND_RAW18 | NET_SEND_RAW24;
inline constexpr int NET_SEND_BITS = 0xffff;

inline constexpr int NET_RECEIVE_RAW16 = 0x010000;
inline constexpr int NET_RECEIVE_RAW18 = 0x020000;
inline constexpr int NET_RECEIVE_RAW24 = 0x040000;
inline constexpr int NET_RECEIVE_FFT1 = 0x080000;
inline constexpr int NET_RECEIVE_BASEB16 = 0x100000;
inline constexpr int NET_RECEIVE_BASEB24 = 0x200000;
inline constexpr int NET_RECEIVE_TIMF2 = 0x400000;
inline constexpr int NET_RECEIVE_RAW = NET_RECEIVE_RAW16 | NET_RECEIVE_RAW18 | NET_RECEIVE_RAW24;
inline constexpr int NET_RECEIVE_BITS = ~NET_SEND_BITS;

/// Whether the station sends any of `streams`.
inline bool net_sends(int streams = NET_SEND_BITS) {
    return (ui.network_flag & streams) != 0;
}

/// Whether the station's input is any of `formats`.
inline bool net_receives(int formats = NET_RECEIVE_BITS) {
    return (ui.network_flag & formats) != 0;
}

} // namespace nivora
