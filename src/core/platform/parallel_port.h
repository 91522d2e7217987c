#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace nivora {

/// The three registers of a PC parallel port, with the hardware's own inversions.
class ParallelPort {
public:
    enum Register { DATA, STATUS, CONTROL };

    /// Claims the system's port at that base address. Null when there is none or it may not be used.
    static std::unique_ptr<ParallelPort> open(int base_address);

    virtual ~ParallelPort() = default;
    virtual std::optional<std::uint8_t> read(Register which) = 0;
    virtual void write(Register which, std::uint8_t byte) = 0;
};

} // namespace nivora
