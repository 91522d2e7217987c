#pragma once

#include <array>
#include <span>

// The FFT versions that an operator chooses among. Parameter files store a slot of one of the selector rows,
// so neither the numbers nor their order may change.
namespace nivora {

enum class FftFamily { RADIX_4_DIT, RADIX_2_DIF, SPLIT_RADIX };
enum class FftGpu { NONE, OPENCL, CUDA };

struct FftVersion {
    const char* name;
    FftFamily family = FftFamily::RADIX_4_DIT;
    bool mmx = false; ///< works on 16-bit integers
    bool simd = false;
    FftGpu gpu = FftGpu::NONE; ///< this build has none
    bool real_pairing = false; ///< makes two transforms of real input at a time
    int call_factor = 1;

    constexpr int transforms_per_call() const { return (real_pairing ? 2 : 1) * call_factor; }
};

inline constexpr std::array<FftVersion, 20> fft_versions{{
    /*  0 */ {.name = "Twin Radix 4 DIT SIMD", .simd = true, .call_factor = 2},
    /*  1 */ {.name = "Twin Radix 4 DIT C real", .real_pairing = true},
    /*  2 */ {.name = "Split radix DIT C real", .family = FftFamily::SPLIT_RADIX},
    /*  3 */ {.name = "Quad Radix 4 DIT C real", .real_pairing = true, .call_factor = 2},
    /*  4 */ {.name = "Quad Radix 4 DIT SIMD real", .simd = true, .real_pairing = true, .call_factor = 2},
    /*  5 */ {.name = "Twin Radix 4 DIT", .call_factor = 2},
    /*  6 */ {.name = "Radix 4 DIT C"},
    /*  7 */ {.name = "Radix 2 DIF C", .family = FftFamily::RADIX_2_DIF},
    /*  8 */ {.name = "Radix 2 DIF ASM", .family = FftFamily::RADIX_2_DIF},
    /*  9 */ {.name = "Twin radix 2 DIF ASM", .family = FftFamily::RADIX_2_DIF},
    /* 10 */ {.name = "Twin Radix 4 DIT C"},
    /* 11 */ {.name = "Twin Radix 4 DIT SIMD", .simd = true},
    /* 12 */ {.name = "Twin Radix 4 DIT MMX", .mmx = true},
    /* 13 */ {.name = "Quad Radix 4 DIT C"},
    /* 14 */ {.name = "Quad Radix 4 DIT MMX", .mmx = true},
    /* 15 */ {.name = "Radix 2 DIF C"},
    /* 16 */ {.name = "Twin Radix 4 DIT C"},
    /* 17 */ {.name = "Radix 4 DIT MMX", .mmx = true},
    /* 18 */ {.name = "clFFT with OpenCL", .gpu = FftGpu::OPENCL},
    /* 19 */ {.name = "CUDA", .gpu = FftGpu::CUDA},
}};

enum Fft1Mode { FFT1MODE_REAL_1CH, FFT1MODE_REAL_2CH, FFT1MODE_IQ_1CH, FFT1MODE_IQ_2CH };

/// The kind of input that `ui` describes now.
Fft1Mode fft1mode();

// The selector rows: the numbers of the versions on offer, by slot.
std::span<const int> fft1_versions(Fft1Mode mode);
std::span<const int> fft1_back_versions(int rf_channels);
std::span<const int> fft2_versions(int rf_channels);

// The versions that `ui` and `genparm` select now. A slot beyond its row counts as slot 0.
const FftVersion& fft1_version();
const FftVersion& fft1_back_version();
const FftVersion& fft2_version();

} // namespace nivora
