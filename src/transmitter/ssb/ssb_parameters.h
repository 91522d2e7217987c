#pragma once

namespace nivora {

inline constexpr int SSBPROC_CHECK_VALUE = 5300125;

/// The speech processor, par_ssbproc<nn>. A chain takes its values when it is built.
struct SsbParameters {
    int lowest_freq = 200;    ///< Hz
    int highest_freq = 2600;  ///< Hz
    int slope = 6;            ///< dB per kHz
    int bass = -8;            ///< dB per kHz more in the lowest quarter of the passband
    int treble = 0;           ///< likewise in the highest
    int mic_gain = 5;         ///< dB
    int mic_agc_time = 100;   ///< 0.01 s
    int mic_f_threshold = 15; ///< dB; weaker bins are muted
    int mic_t_threshold = 0;  ///< dB; weaker samples are muted
    int rf1_gain = 6;         ///< dB ahead of the clipper
    int alc_time = 25;        ///< 0.1 ms
    int block_time = 10;      ///< ms
    int delay_margin = 10;    ///< ms
    int freq_shift = 0;       ///< Hz, on the set-up screen only
    int check = 0;
};

inline SsbParameters ssbproc;

} // namespace nivora
