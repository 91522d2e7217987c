#pragma once

#include "core/base/ring.h"
#include "core/base/ring_buffer.h"
#include "core/base/shared.h"

#include <cstdint>
#include <span>

// The input ring: interleaved frames of ui.rx_ad_channels samples, 16 bits each or 32 with DWORD_INPUT.
// Sizes and positions count bytes. compute_rx_sizes sets the sizes and init_rx_buffers the memory.
namespace nivora {

/// What one call of the first FFT consumes.
inline Shared<int> timf1_blockbytes;
/// The wideband thread is woken when this much is new; in fast playback when several calls' worth waits.
inline Shared<int> timf1_wake_bytes;

/// Who reads timf1. The raw recorder and the network sender follow the blocks with positions of their own.
enum Timf1Reader : int {
    TIMF1_WIDEBAND,     ///< the first FFT, or the screen of a test run in its place; its position is the next
                        ///< input. It sleeps on the ring for its input
    TIMF1_OUTPUT_START, ///< the narrowband thread while a starting output waits for the next block; it peeks
};

using Timf1Ring = Ring<std::uint8_t, 2>;

/// The input ring, a power of two and a whole number of input blocks. Its writer is the input thread, which
/// publishes a block once it is stamped and conditioned, and so wakes the reader whose mark it reaches. In a
/// playback the first FFT holds the file back; live it peeks, since a device cannot wait, and whatever laps
/// it is lost.
inline Timf1Ring timf1{"timf1", {{TIMF1_WIDEBAND, "wideband thread"}, {TIMF1_OUTPUT_START, "output start"}}};

/// The first FFT's place in the input, or that of whatever reads the input in its place.
inline Timf1Ring::Reader timf1_wideband() {
    return timf1.reader(TIMF1_WIDEBAND);
}

/// The wideband thread sleeps until a batch of input waits for it (chain_pace.wideband_wake_blocks). This
/// wakes it to take what there is, less than a batch: for a writer that is about to wait itself or has no
/// more to give, and for the operator, whose clicks the thread serves.
inline void wake_for_waiting_input() {
    timf1_wideband().nudge();
}

/// What a device's callback has put into timf1 ahead of the input thread. Its writer is the callback, its
/// one reader the input thread, which holds it and stands where timf1's writer does. Its storage is timf1's.
/// A second unit that fills the other half of each frame keeps arrivals of its own, which nobody holds.
using InputArrivals = RingPositions<1>;
inline InputArrivals timf1_arrivals{"timf1 arrivals", {"input thread"}};

/// Sizes the ring for a run, in bytes; the storage comes later, with the run's memory.
inline void timf1_shape(int bytes) {
    timf1.shape(bytes);
}

/// Sets the readers' roles for a run: a file waits for the first FFT; a device does not.
inline void timf1_set_roles(bool from_file) {
    timf1_wideband().set_role(from_file ? ReaderRole::HOLDS : ReaderRole::PEEKS);
    timf1.reader(TIMF1_OUTPUT_START).set_role(ReaderRole::PEEKS);
    timf1_arrivals.set_role(0, ReaderRole::HOLDS);
}

/// Back to the start, with the arrivals; only while no thread uses the ring.
inline void timf1_rewind() {
    timf1.rewind();
    timf1_arrivals.rewind();
}

/// Before a device starts: its callback goes on where the input thread stands, and drops what an earlier
/// stream left ahead of it.
inline void timf1_start_arrivals(InputArrivals& arrivals = timf1_arrivals) {
    arrivals.shape(timf1.size());
    arrivals.rewind(timf1.written());
}

/// The block of `bytes` at `position`; a block never crosses the ring's end.
inline std::span<std::uint8_t> timf1_block(Timf1Ring::Position position, int bytes) {
    return timf1.storage().subspan(std::size_t(timf1.index(position)), std::size_t(bytes));
}

/// Bytes of the ring as std::int16_t or std::int32_t samples.
template <class Sample>
std::span<Sample> as_samples(std::span<std::uint8_t> bytes) {
    return {reinterpret_cast<Sample*>(bytes.data()), bytes.size() / sizeof(Sample)};
}

inline std::span<std::int16_t> timf1_short() {
    return as_samples<std::int16_t>(timf1.storage());
}

inline std::span<std::int32_t> timf1_int() {
    return as_samples<std::int32_t>(timf1.storage());
}

} // namespace nivora
