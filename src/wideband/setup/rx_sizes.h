#pragma once

#include <array>
#include <optional>

// The sizes and rates of the receive chain, one part for each step that decides them. A part's members are
// the figures under the names that the rest of the program reads them by (the ring headers give each a
// read-only name of its own); a step takes the parts that it depends on, so their order is in the steps'
// signatures.
namespace nivora {

/// How the samples are kept, from the input and the FFT versions chosen.
struct SampleFormats {
    int twice_rf_channels = 2;   ///< floats of one complex point over all RF channels
    bool fft1_back_mmx = false;  ///< the back-transform is a 16-bit one
    bool fft2_mmx = false;       ///< a 16-bit second FFT
    bool fft1_back_float = true; ///< neither of the two is
    int rx_da_bytes = 2;         ///< the output's start: 1 unsigned 8-bit samples, 2 signed 16-bit
    int rx_da_channels = 1;      ///< likewise: 1 or 2
};

/// The first FFT. Its timing (the last four) a driver may revise during a run, in the globals of fft1.h.
struct Fft1Sizes {
    int fft1_n = 0;
    int fft1_size = 0;       ///< bins; 2 to the power fft1_n
    int fft1_block = 0;      ///< floats of one transform
    int fft1_blockbytes = 0; ///< bytes of one transform
    int fft1_transforms_per_call = 1;
    bool fft1_yield = false;
    float fft1_transform_rate = 0; ///< per second, before the overlap was fitted to the mixer's
    float fft1_hz_per_bin = 0;
    int fft1_b_threads = 0; ///< workers that share the first FFT

    int interleave_points = 0; ///< shared with the previous transform
    int fft1_new_points = 0;   ///< fft1_size - interleave_points
    float interleave_ratio = 0;
    float timf2_sampling_speed = 0; ///< complex points per second
    float fft1_interval = 0;        ///< s between transforms
};

/// The second FFT; all 0 (its ratio 1) when it is off.
struct Fft2Sizes {
    int fft2_n = 0;
    int fft2_size = 0;
    int fft2_fft1_ratio = 1;
    int fft2_interleave_points = 0;
    int fft2_new_points = 0;
    float fft2_interleave_ratio = 0;
    float fft2_interval = 0;
    float fft2_transform_rate = 0;
    bool fft2_yield = false;
};

/// The first mixer's transform.
struct Mix1Sizes {
    int n = 0;
    int size = 0;
    int interleave_points = 0;
    int new_points = 0;
    bool mix1_yield = false;
};

/// The spectra that the narrowband side works on.
struct AfcSizes {
    int afc_fft_size = 0;
    float afc_fft_interval = 0;
    float spur_hop_ratio = 0;
    float afc_bins_per_hz = 0;
    bool fft1_afc_mode = false;
    int afc_fft_blocks = 0; ///< transforms in their ring
    int afc_fft_block_mask = 0;
};

/// The input's blocks; the stream's record takes them up when the run starts.
struct InputBlockSizes {
    float rxad_block_time = 0;
    int framesize = 0;
    int block_frames = 0;
    int block_bytes = 0;
    float interrupt_rate = 0;
};

struct Timf2Sizes {
    int timf2_points = 0;
    int timf2_point_mask = 0;
    int timf2_size = 0; ///< values in the ring
    int timf2_block_values = 0;
    int timf2_send_limit = 0;
    int timf2_blockpower_size = 0;
    int timf2_power_mask = 0;
};

struct Fft2RingSizes {
    int fft2_blocks = 0; ///< transforms in the ring
    int fft2_block_floats = 0;
    int fft2_ring_floats = 0;
    int fft2_ring_mask = 0;
    int fft2_timf2_step = 0;
};

struct StrongMaskSizes {
    int strong_mask_seg_bins = 0;
    int strong_mask_segs = 0;
};

struct Timf3Sizes {
    float timf3_sampling_speed = 0;
    int timf3_size = 0;
    int timf3_block_floats = 0;
    int timf3_display_points = 0;
    int timf3_display_lead = 0;
    std::array<int, 8> timf3_display_y{};
};

struct Fft1RingSizes {
    int fft1_blocks = 0;
    int fft1_cycled_blocks = 0;
    int fft1_bytes = 0;
};

struct PowerSumSizes {
    int max_fft1_sumsq = 0;
    int fft1_sumsq_size = 0;
    int fft1_sumsq_mask = 0;
    bool correlation_on = false;
};

/// The input ring; the stream's globals take the first two up when the run starts.
struct Timf1Sizes {
    int timf1_blockbytes = 0;
    int timf1_wake_bytes = 0;
    int timf1_bytes = 0;
};

struct RxSizes {
    SampleFormats formats;
    Fft1Sizes fft1;
    Fft2Sizes fft2;
    Mix1Sizes mix1;
    AfcSizes afc;
    InputBlockSizes input;
    Timf2Sizes timf2;
    Fft2RingSizes fft2_ring;
    StrongMaskSizes strong_mask;
    Timf3Sizes timf3;
    Fft1RingSizes fft1_ring;
    PowerSumSizes power_sums;
    Timf1Sizes timf1;
};

/// The sizes of the run, written only by set_rx_sizes. The ring headers name each figure read-only.
inline RxSizes run_sizes;

/// The first FFT of a station that sends its transforms: the network start sets it, and the sizing takes it
/// or ends the run.
struct SendersFft1 {
    int fft1_n = 0;
    int fft1_size = 0;
};
inline SendersFft1 senders_fft1;

/// Derives every size and rate of the receive chain from `ui` and `genparm`. A setting that asks for too
/// much gets less, and `genparm` is changed where the mixer's bandwidth or the AFC's rows had to be. Nothing
/// after a fatal error, or when the transforms that come from the network cannot be used.
std::optional<RxSizes> compute_rx_sizes();

/// Makes `sizes` those of the run: the figures, the shapes of the rings, and the start of what the input, the
/// output and the drivers revise later. The receive buffers must not exist.
void use_rx_sizes(const RxSizes& sizes);

/// compute_rx_sizes, then use_rx_sizes; false, with the run's sizes as they were, when there are none.
bool set_rx_sizes();

/// Brings the first FFT's rates up to date with ui.rx_ad_speed.
void update_fft1_timing();

} // namespace nivora
