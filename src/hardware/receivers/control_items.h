#pragma once

#include "core/base/little_endian.h"

#include <initializer_list>

// The control-item protocol of the SDR-14, SDR-IQ, SDR-IP, CloudIQ and Afedri-NET. A message is a 16-bit
// header, which holds its type and its whole length, then a 16-bit item code and the item's parameters.
namespace nivora {

enum MessageType {
    MESSAGE_SET = 0, ///< also every answer
    MESSAGE_REQUEST = 1,
    MESSAGE_ACKNOWLEDGE = 3,
    MESSAGE_DATA = 4,
    MESSAGE_AD6620_WRITE = 5,
    MESSAGE_AFEDRI = 7,
};

enum ControlItem {
    ITEM_TARGET_NAME = 0x0001,
    ITEM_SERIAL_NUMBER = 0x0002,
    ITEM_INTERFACE_VERSION = 0x0003,
    ITEM_VERSION = 0x0004, ///< of the boot code (0), firmware (1) or hardware (2)
    ITEM_PRODUCT_ID = 0x0009,
    ITEM_RECEIVER_STATE = 0x0018,
    ITEM_FREQUENCY = 0x0020,
    ITEM_RF_GAIN = 0x0038,
    ITEM_RF_FILTER = 0x0044,
    ITEM_AD_MODES = 0x008A,
    ITEM_SYNCHRONISATION = 0x00B4,
    ITEM_SAMPLE_RATE = 0x00B8,
    ITEM_UDP_PACKET_SIZE = 0x00C4,
};

/// The second parameter of ITEM_RECEIVER_STATE.
enum ReceiverState { RECEIVER_IDLE = 1, RECEIVER_RUN = 2 };

inline constexpr int MESSAGE_LENGTH_MASK = 0x1FFF;
inline constexpr int MESSAGE_HEAD_BYTES = 4; ///< the header and the item code

constexpr std::uint16_t message_header(MessageType type, int length) {
    return static_cast<std::uint16_t>(type << 13 | (length & MESSAGE_LENGTH_MASK));
}

/// Each parameter gives its low byte.
inline Bytes control_message(MessageType type, int item,
                             std::initializer_list<std::uint32_t> parameters = {}) {
    Bytes message(MESSAGE_HEAD_BYTES);
    for (const std::uint32_t parameter : parameters)
        message.push_back(static_cast<std::uint8_t>(parameter));
    put_le<std::uint16_t>(message, 0, message_header(type, static_cast<int>(message.size())));
    put_le<std::uint16_t>(message, 2, static_cast<std::uint16_t>(item));
    return message;
}

template <class... Byte>
Bytes set_item(ControlItem item, Byte... parameters) {
    return control_message(MESSAGE_SET, item, {static_cast<std::uint32_t>(parameters)...});
}

inline Bytes frequency_item(int channel, std::uint32_t hz, int last_byte = 0) {
    return set_item(ITEM_FREQUENCY, channel, hz, hz >> 8, hz >> 16, hz >> 24, last_byte);
}

inline Bytes sample_rate_item(std::uint32_t hz) {
    return set_item(ITEM_SAMPLE_RATE, 0, hz, hz >> 8, hz >> 16, hz >> 24);
}

} // namespace nivora
