#pragma once

#include "core/base/ring_buffer.h"
#include "transmitter/cw/key_sources.h"
#include "transmitter/cw/keying_envelope.h"
#include "transmitter/tx_chain.h"

#include <functional>

namespace nivora {

/// A keyed carrier: by the hand key, by a tone into the microphone, or in RADAR by a steady train of pulses.
class CwChain final : public TxChain {
public:
    /// Microphone frames for each entry of the key ring: enough to bring the rate to 7.6 kHz or below, and in
    /// RADAR to twice that.
    static int key_decimation();

    /// Both streams are open.
    explicit CwChain(int micsize);

    void analyse() override;

    /// Sees every key level as the keying takes it.
    std::function<void(float level)> level_watcher;

private:
    double discard_input() override;
    void restart() override;
    void generate() override;
    double backlog_seconds() const override;
    std::string timing_line() const override;

    float next_key_level();
    int waiting_entries() const { return int(keying_.waiting()); }
    double entry_seconds() const;

    void follow_rise_time();
    bool key_is_down() const;
    void cw_keying();

    enum KeyRingReader : int {
        KEYING, ///< the output thread
    };
    using KeyRing = HandledRing<Ring<float, 1>, KeyRingReader>;

    const int key_decimation_;
    std::vector<float> cw_key_storage_;
    /// Key levels from the microphone thread to the output thread; a full ring drops the newest.
    KeyRing cw_key_ring_{"key levels", {{KEYING, "keying"}}, RingGroup::TRANSMITTER};
    const KeyRing::Reader keying_ = cw_key_ring_.reader(KEYING);

    // The microphone thread's.
    ToneDetector tone_detector_;
    RadarPattern radar_pattern_;
    std::vector<float> mic_group_;

    // The output thread's.
    KeyingEnvelope envelope_;
    double cw_frac_pos_ = 0; ///< how much of the current key entry has been used
    bool cw_tone_state_ = false;
    std::vector<Complex> block_;
    std::size_t tx_block_pos_ = 0;
    bool block_keyed_ = false;
    double tx_key_backlog_ = 0; ///< s of key entries that waited when the last block was finished
};

/// Opens the streams and installs the chain. Null after a fatal error.
CwChain* open_cw_chain();

} // namespace nivora
