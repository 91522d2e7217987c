#pragma once

#include "hardware/libraries/bound_library.h"
#include "hardware/receivers/control_items.h"

#include <optional>

// The USB link to an SDR-14 or SDR-IQ. Control messages and samples share one byte stream each way.
namespace nivora {

inline constexpr int SDR14_BLOCK_BYTES = 8192;
/// A block is too long for the length field, which is left at 0.
inline constexpr std::uint16_t SDR14_BLOCK_HEADER = message_header(MESSAGE_DATA, 0);

/// The D2XX library of the FTDI chip. Every call gives 0 for success.
struct D2xxLibrary : BoundLibrary {
    using Handle = void*;
    using Count = std::int32_t;

    D2xxLibrary() : BoundLibrary("ftd2xx.so") {}
    NIVORA_REQUIRED_AS(FT_OpenEx, int(const char* key, int kind_of_key, Handle*));
    NIVORA_REQUIRED_AS(FT_Read, int(Handle, void* buffer, Count wanted, Count* read));
    NIVORA_REQUIRED_AS(FT_Write, int(Handle, const void* buffer, Count offered, Count* written));
    NIVORA_REQUIRED_AS(FT_Close, int(Handle));
    NIVORA_REQUIRED_AS(FT_SetTimeouts, int(Handle, Count read_ms, Count write_ms));
    NIVORA_REQUIRED_AS(FT_SetResetPipeRetryCount, int(Handle, Count));
    NIVORA_REQUIRED_AS(FT_ResetDevice, int(Handle));
    NIVORA_REQUIRED_AS(FT_GetQueueStatus, int(Handle, Count* waiting));
};

class Sdr14Link {
public:
    struct Reply {
        int item = 0; ///< 0 for a block of samples or another message that was passed over
        Bytes parameters;
    };

    /// Throws Unusable without a sound library.
    Sdr14Link();
    ~Sdr14Link() { close(); }
    Sdr14Link(const Sdr14Link&) = delete;
    Sdr14Link& operator=(const Sdr14Link&) = delete;

    bool open();
    void close();

    void write(ByteView message) const;

    /// False if the link fails or stays silent for long. Throws Abandoned when the input is told to stop.
    bool read(std::span<std::uint8_t> bytes) const;
    std::optional<std::uint16_t> read_header() const;

    /// Reads one whole message. Nothing if the link fails.
    std::optional<Reply> get_reply() const;

    /// The parameters of the item, or none if the unit does not answer.
    Bytes request(ControlItem item, std::initializer_list<std::uint32_t> parameters = {}) const;
    std::string request_text(ControlItem item) const;

    /// Makes the unit idle, reads off what it has under way, and closes. Nothing when it is not open.
    void stop();

private:
    /// As `read`, but it gives up at `deadline` and, while `heed_stop`, on a stop.
    bool read_until(std::span<std::uint8_t> bytes, double deadline, bool heed_stop) const;
    std::optional<Reply> read_message(double deadline, bool heed_stop) const;

    const D2xxLibrary library_;
    D2xxLibrary::Handle handle_ = nullptr;
    bool open_ = false;
};

/// The bytes that follow a message's two-byte header on the link.
int sdr14_body_bytes(std::uint16_t header);
/// The answer that a header and the bytes behind it make; item 0 for anything else.
Sdr14Link::Reply sdr14_reply(std::uint16_t header, ByteView body);

Bytes sdr14_state_message(ReceiverState state, bool direct_input = false);

} // namespace nivora
