#pragma once

#include "core/base/ring.h"
#include "core/base/ring_buffer.h"
#include "core/base/shared.h"
#include "core/memory/memory_block.h"

#include <algorithm>
#include <complex>
#include <cstdint>
#include <span>

// The baseband signal of the main channel: rings of baseb_size samples that share one write position.
// The narrowband thread writes them, and replaces them only while the screen and output threads wait.
namespace nivora {

using ComplexRing = std::span<std::complex<float>>;

inline Shared<float> baseband_sampling_speed; ///< Hz
inline Shared<int> mix2_size;                 ///< points of the second mixer's transform
inline Shared<int> mix2_new_points;           ///< samples that one step of the second mixer adds
inline Shared<int> baseb_size = 1;
inline float baseb_response_points = 1; ///< the filter's response time in samples

enum BasebandReader : std::uint8_t {
    BASEB_OUTPUT,       ///< the RX output thread; the narrowband thread waits for it
    BASEB_NETWORK,      ///< the raw baseband stream to the network; peeks, and jumps on when lapped
    BASEB_OSCILLOSCOPE, ///< the coherent window's oscilloscope, at the step it shows next; peeks
    BASEB_METER,        ///< the S-meter, at the sample where its next point begins; peeks
    BASEB_MORSE,        ///< the Morse decoder, at the oldest sample it still looks at; peeks
};

/// The baseband rings: channels of baseb_size samples that share one write position, counted since they were
/// set up, and the memory block "baseband" that holds them and what else lives behind the third FFT. The
/// narrowband thread publishes a step of the second mixer at a time.
class BasebandRing : public RingPositions<5> {
public:
    BasebandRing()
        : RingPositions<5>("baseband", {"output", "network", "oscilloscope", "S-meter", "Morse decoder"}) {}

    /// Registers the channels for `size` samples, `out_pairs` values of baseb_out for each, and
    /// baseb_wideband only `with_wideband`. The block is freed first; the AGC's channels and the stages' own
    /// rings are registered after this, before it is allocated.
    void reserve(int size, int out_pairs, bool with_wideband) {
        shape(size);
        memory_.chk_free();
        memory_.add_memalloc(1, baseb_out, std::int64_t{size} * out_pairs);
        memory_.add_memalloc(2, baseb_carrier, size);
        memory_.add_memalloc(3, baseb_raw, size);
        memory_.add_memalloc(4, baseb_raw2, size);
        memory_.add_memalloc(5, baseb_coherent, size);
        memory_.add_memalloc(6, baseb_power, size);
        memory_.add_memalloc(7, baseb_carrier_amp, size);
        memory_.add_memalloc(8, baseb_squelch_shut, size);
        if (with_wideband)
            memory_.add_memalloc(283, baseb_wideband, size);
    }

    /// The farthest a reader may fall behind: 7/8 of the ring.
    int baseb_fill_limit() const { return size() / 8 * 7; }

    MemoryBlock& memory() { return memory_; }

    /// A reader's handle, through which it reads the channels too.
    using Reader = RingReader<BasebandRing>;
    Reader reader(BasebandReader id) { return Reader(*this, id); }

    /// Zeroes `count` samples of every channel from `first` on. The span must not pass the ring's end.
    void clear(int first, int count) const;

    ComplexRing baseb_raw;      ///< filtered, main polarization
    ComplexRing baseb_raw2;     ///< filtered, orthogonal polarization
    ComplexRing baseb_carrier;  ///< the unit phasor of the narrowly filtered signal
    ComplexRing baseb_coherent; ///< baseb_raw turned back by the carrier's phase
    ComplexRing baseb_wideband; ///< unfiltered; only with Morse decoding
    std::span<float> baseb_power;
    std::span<float> baseb_carrier_amp;

    /// What is to be played: baseb_out_pairs values for each sample.
    ComplexRing baseb_out;
    /// 1 where the squelch mutes the sample, 0 where it lets it through.
    std::span<std::uint8_t> baseb_squelch_shut;

    // With AGC_TWIN these hold two floats for each sample.
    std::span<float> baseb_peak_power;  ///< held forwards in time; also with Morse decoding
    std::span<float> baseb_agc_history; ///< after attack and release; only with the AGC on
    std::span<float> baseb_agc_input;   ///< a quarter of the nearby peak power; also with Morse decoding
    std::span<float> baseb_agc_level;   ///< the amplitude that the AGC reckons with; only with the AGC on

private:
    // A reader reaches its place only through its handle.
    friend Reader;
    using RingPositions<5>::set_role;
    using RingPositions<5>::role;
    using RingPositions<5>::position;
    using RingPositions<5>::waiting;
    using RingPositions<5>::advance;
    using RingPositions<5>::move_to;
    using RingPositions<5>::lapped;
    using RingPositions<5>::await_data;
    using RingPositions<5>::nudge;
    using RingPositions<5>::hold_within;

    MemoryBlock memory_{"baseband"};
};

inline BasebandRing baseband;

/// The ring index that the narrowband thread writes next.
inline int baseband_write_index() {
    return baseband.index(baseband.written());
}

/// The second position that the narrowband thread publishes, behind the write position: baseb_agc_input and
/// the levels made of it are final up to here, a position in the ring as the write position is.
inline Shared<std::int64_t> baseb_settled_index;

/// How far baseb_settled_index lies behind the write position: a level is final when twenty response times of
/// the filter have passed.
inline int baseb_settling_points() {
    constexpr int SETTLING_RESPONSES = 20;
    return static_cast<int>(SETTLING_RESPONSES * baseb_response_points);
}

/// Zeroes samples of one ring, however many values it has for each; none if it is not in use.
template <class Value>
void clear_samples(std::span<Value> ring, int first, int count) {
    const std::size_t values = ring.size() / baseband.size();
    std::ranges::fill(ring.subspan(first * values, count * values), Value{});
}

/// Zeroes `count` samples of every ring from `first` on. The span must not pass the rings' end.
inline void clear_baseband_buffers(int first, int count) {
    baseband.clear(first, count);
}

} // namespace nivora
