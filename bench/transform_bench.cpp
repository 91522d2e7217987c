// The three transforms of the wideband chain, each beside the same job done with FFTW, and the first FFT also
// beside FFTW's transform alone. scripts/bench pairs the results by their names: job/side/size. FFTW plans
// with FFTW_PATIENT; what it learns is kept in a wisdom file beside this program, so only the first run is
// slow.
#include "core/params/genparm.h"
#include "core/params/ui.h"
#include "core/platform/processor.h"
#include "dsp/vector/aligned_vector.h"
#include "dsp/windows.h"
#include "streams/timf1.h"
#include "wideband/fft2/second_transformer.h"
#include "wideband/first_fft/first_fft.h"
#include "wideband/rings/fft1.h"
#include "wideband/timf2/back_transformer.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <filesystem>
#include <random>
#include <string>

namespace nivora {
namespace {

constexpr int WINDOW_POWER = 2;
constexpr int DEFAULT_SLOT = 0;
constexpr int SIMD_SLOT = 4;

template <class Value>
AlignedVector<Value> noise(int count) {
    std::mt19937 generator;
    std::normal_distribution<float> normal(0, 1000);
    AlignedVector<Value> values(count);
    for (Value& value : values)
        value = static_cast<Value>(normal(generator));
    return values;
}

/// Out of place, which is FFTW's faster way.
class Peer {
public:
    Peer(int size, int sign) : in(size), out(size) {
        plan_ = fftwf_plan_dft_1d(size, reinterpret_cast<fftwf_complex*>(in.data()),
                                  reinterpret_cast<fftwf_complex*>(out.data()), sign, FFTW_PATIENT);
    }
    ~Peer() { fftwf_destroy_plan(plan_); }

    void transform() const { fftwf_execute(plan_); }

    AlignedVector<Complex> in;
    AlignedVector<Complex> out;

private:
    fftwf_plan plan_;
};

int size_of(const benchmark::State& state) {
    return static_cast<int>(state.range(0));
}

void first_fft(benchmark::State& state, int slot, int transforms_per_call) {
    ui = {.rx_input_mode = IQ_DATA, .rx_rf_channels = 1};
    genparm[GP_FIRST_FFT_WINDOW] = WINDOW_POWER;
    genparm[GP_FIRST_FORWARD_FFT_VERSION] = slot;
    run_sizes.fft1.fft1_size = size_of(state);
    run_sizes.fft1.fft1_block = 2 * fft1_size;
    fft1.shape(transforms_per_call);
    run_sizes.fft1.fft1_transforms_per_call = transforms_per_call;
    run_sizes.fft1.interleave_points = fft1_size / 2;
    auto input = noise<std::int16_t>(4 * fft1_size);
    AlignedVector<float> ring(transforms_per_call * fft1_block);
    timf1.attach({reinterpret_cast<std::uint8_t*>(input.data()), 2 * input.size()}, int(2 * input.size()));
    fft1.fft1_float = ring;
    init_first_fft();

    while (state.KeepRunningBatch(transforms_per_call))
        run_fft1(4 * fft1_size, 0);
}

/// The SIMD version as the program runs it: the calls move along an input ring and write into a ring of
/// transforms, both far larger than the caches, so that the samples come from memory and every line of the
/// transforms is fetched before it is written.
void first_fft_in_rings(benchmark::State& state) {
    constexpr int TRANSFORM_RING_BYTES = 64 << 20;
    constexpr int INPUT_RING_SAMPLES = 8 << 20; // 16 MB
    constexpr int TRANSFORMS_PER_CALL = 2;
    ui = {.rx_input_mode = IQ_DATA, .rx_rf_channels = 1};
    genparm[GP_FIRST_FFT_WINDOW] = WINDOW_POWER;
    genparm[GP_FIRST_FORWARD_FFT_VERSION] = SIMD_SLOT;
    run_sizes.fft1.fft1_size = size_of(state);
    run_sizes.fft1.fft1_block = 2 * fft1_size;
    fft1.shape(TRANSFORM_RING_BYTES / (fft1_block * int{sizeof(float)}));
    run_sizes.fft1.fft1_transforms_per_call = TRANSFORMS_PER_CALL;
    run_sizes.fft1.interleave_points = fft1_size / 2;
    auto input = noise<std::int16_t>(INPUT_RING_SAMPLES);
    AlignedVector<float> ring(std::size_t(fft1.size()) * fft1_block);
    timf1.attach({reinterpret_cast<std::uint8_t*>(input.data()), 2 * input.size()}, int(2 * input.size()));
    fft1.fft1_float = ring;
    init_first_fft();

    const int call_bytes = TRANSFORMS_PER_CALL * (fft1_size - interleave_points) * 4;
    const int input_mask = timf1.mask();
    int position = 0;
    int block = 0;
    while (state.KeepRunningBatch(TRANSFORMS_PER_CALL)) {
        run_fft1(position, block);
        position = (position + call_bytes) & input_mask;
        block = (block + TRANSFORMS_PER_CALL) & fft1.mask();
    }
}

/// FFTW's transform without loading or window: the least that any first FFT of this size can cost.
void first_fft_alone(benchmark::State& state) {
    const int size = size_of(state);
    const auto input = noise<float>(2 * size);
    Peer peer(size, FFTW_FORWARD);
    std::copy(input.begin(), input.end(), as_floats(std::span(peer.in)).begin());
    for (auto _ : state) {
        peer.transform();
        benchmark::DoNotOptimize(peer.out.data());
    }
}

/// Spared the conjugation and the exchange of halves, which a program written for FFTW would do without.
void first_fft_peer(benchmark::State& state) {
    const int size = size_of(state);
    const auto input = noise<std::int16_t>(2 * size);
    const auto window = make_window_float(WINDOW_FULL, size, WINDOW_POWER);
    Peer peer(size, FFTW_FORWARD);
    const auto in = as_floats(std::span(peer.in));
    for (auto _ : state) {
        for (int t = 0; t < size; ++t) {
            in[2 * t] = window[t] * input[2 * t];
            in[2 * t + 1] = window[t] * input[2 * t + 1];
        }
        peer.transform();
    }
}

struct Timf2 {
    explicit Timf2(int size) : values(noise<float>(4 * size)), power(size) {}
    Timf2Ring ring() { return {values, power, 1}; }

    AlignedVector<float> values;
    AlignedVector<float> power;
};

/// A few strong signals, each some bins wide.
std::vector<float> sample_mask(int size) {
    std::vector<float> mask(size);
    for (int bin = 0; bin < size; ++bin)
        mask[bin] = bin % 500 < 10 ? -1 : 0;
    return mask;
}

void back_transform(benchmark::State& state) {
    const int size = size_of(state);
    const auto bins = noise<float>(2 * size);
    const auto mask = sample_mask(size);
    Timf2 timf2(size);
    BackTransformer transformer({size, size / 2, WINDOW_POWER, 6, false}, timf2.ring());
    for (auto _ : state) {
        transformer.split(as_complex(std::span(bins)), mask, {0, size - 1});
        transformer.write(0);
    }
}

/// Splits, transforms both parts, adds the overlap and takes the weak part's power.
void back_transform_peer(benchmark::State& state) {
    constexpr float SCALE = 1.0F / 64;
    const int size = size_of(state);
    const auto values = noise<float>(2 * size);
    const auto bins = as_complex(std::span(values));
    const auto mask = sample_mask(size);
    Timf2 timf2(size);
    const auto points = as_complex(std::span(timf2.values));
    Peer weak(size, FFTW_FORWARD), strong(size, FFTW_FORWARD);
    for (auto _ : state) {
        for (int bin = 0; bin < size; ++bin) {
            const float share = mask[bin] == 0 ? SCALE : 0;
            weak.in[bin] = share * bins[bin];
            strong.in[bin] = (SCALE - share) * bins[bin];
        }
        weak.transform();
        strong.transform();
        for (int t = 0; t < size / 2; ++t) {
            points[2 * t] += weak.out[t];
            points[2 * t + 1] += strong.out[t];
            timf2.power[t] = std::norm(points[2 * t]);
        }
        for (int t = size / 2; t < size; ++t) {
            points[2 * t] = weak.out[t];
            points[2 * t + 1] = strong.out[t];
        }
    }
}

void second_fft(benchmark::State& state) {
    const int size = size_of(state);
    Timf2 timf2(size);
    AlignedVector<Complex> bins(size);
    SecondTransformer transformer({size, WINDOW_POWER, false, 0}, timf2.ring());
    for (auto _ : state)
        transformer.transform(0, std::span(bins));
}

void second_fft_peer(benchmark::State& state) {
    const int size = size_of(state);
    const Timf2 timf2(size);
    const auto points = as_complex(std::span(timf2.values));
    const auto window = make_window_float(WINDOW_FULL, size, WINDOW_POWER);
    Peer peer(size, FFTW_BACKWARD);
    for (auto _ : state) {
        for (int t = 0; t < size; ++t)
            peer.in[t] = window[t] * (points[2 * t] + points[2 * t + 1]);
        peer.transform();
    }
}

template <class Job>
void add(const char* name, int largest, Job job) {
    benchmark::RegisterBenchmark(name, job)->RangeMultiplier(2)->Range(1024, largest);
}

} // namespace
} // namespace nivora

int main(int argc, char** argv) {
    using namespace nivora;
    flush_denormals();
    const std::string wisdom = (std::filesystem::path(argv[0]).parent_path() / "fftwf-wisdom").string();
    fftwf_import_wisdom_from_filename(wisdom.c_str());
    add("first/simd", 65536, [](auto& state) { first_fft(state, SIMD_SLOT, 2); });
    add("first/rings", 65536, first_fft_in_rings);
    add("first/default", 65536, [](auto& state) { first_fft(state, DEFAULT_SLOT, 1); });
    add("first/fftw", 65536, first_fft_peer);
    add("first/alone", 65536, first_fft_alone);
    add("back/default", 32768, back_transform);
    add("back/fftw", 32768, back_transform_peer);
    add("second/default", 262144, second_fft);
    add("second/fftw", 262144, second_fft_peer);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    fftwf_export_wisdom_to_filename(wisdom.c_str());
}
