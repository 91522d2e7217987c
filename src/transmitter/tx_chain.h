#pragma once

#include "transmitter/output/delay_regulator.h"
#include "transmitter/output/modulator.h"
#include "transmitter/output/tx_output.h"

#include <memory>
#include <string>

namespace nivora {

/// Everything between the two open TX streams. The microphone is its clock: that thread calls `analyse` for
/// each block and sets EV_TXDA_TICK; the output thread, or a set-up screen in its place, calls `serve`.
class TxChain {
public:
    virtual ~TxChain() { memory_.chk_free(); }

    /// False when the rings could not be allocated.
    bool usable() const { return memory_.allocated(); }
    void memcheck(int call_number) const { memory_.memcheck(call_number); }

    /// Works off the waiting microphone frames.
    virtual void analyse() = 0;

    /// Waits a moment for the microphone, then `work`. When it has been quiet for half a second, unkeys.
    void serve();

    /// Turns what `analyse` has left into output. After an unkeying it first lets the microphone settle.
    void work();

    /// Seconds that a microphone sample now needs to reach the converter.
    double tx_total_delay() const;

    /// The text row of the delay line, which a set-up screen moves off its title; a keyed SSB chain uses the
    /// next.
    void show_timing_on_row(int row) { timing_row_ = row; }

    const TxOutput& output() const { return output_; }
    const TxDelayRegulator& regulator() const { return regulator_; }

protected:
    struct Shape {
        int micsize;
        int block_frames;      ///< that the chain makes at a time
        double resample_ratio; ///< nominal
        TxDelayRegulator::Loop loop;
        double settling_seconds; ///< of input, thrown away before every start
    };
    explicit TxChain(const Shape& shape);

    /// Throws away what `analyse` has left, and returns its length in seconds.
    virtual double discard_input() = 0;
    /// Clears the signal path and calls `start_output`.
    virtual void restart() = 0;
    virtual void generate() = 0;
    /// Seconds of signal between the microphone ring and the output ring.
    virtual double backlog_seconds() const = 0;
    virtual std::string timing_line() const = 0;

    /// Without a target, the delay is held at what it turns out to be.
    void start_output(double silence_seconds, std::optional<double> target_delay);

    /// Makes the modulator follow the carrier and the attenuation that the operator has chosen.
    void retune();
    void send(std::span<const Complex> frames, bool keyed);

    Modulator modulator_;

private:
    void show_timing();

    MemoryBlock memory_{"txmem"};
    TxOutput output_;
    TxDelayRegulator regulator_;
    double settling_seconds_;
    double settled_seconds_ = 0;
    double last_tick_time_;
    double last_shown_time_ = 0;
    int timing_row_ = 0;
    RequestWatch statistics_restart_;
};

/// The chain between init_cwproc or init_ssbproc and close_transmitter. It changes only while no TX thread
/// runs.
inline std::unique_ptr<TxChain> tx_chain;

/// Makes `chain` the one in use and lets the microphone deliver. False after a fatal error.
bool install_tx_chain(std::unique_ptr<TxChain> chain);

/// Sets the carrier, and lets the TX hardware have its say.
void place_tx_carrier(double hz);

} // namespace nivora
