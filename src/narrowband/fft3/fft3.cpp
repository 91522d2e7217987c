/*
 * Chooses the size of the third FFT, allocates its ring and turns timf3 samples into windowed
 * spectra. init_fft3 shrinks the wanted size to what the rings and memory allow, then creates the
 * stage. From there run_fft3 makes a transform in the ring's unpublished item, feeds it to the
 * shown spectrum and publishes it. The second mixer takes the oldest one and hands it back with
 * release_fft3_transform, which frees the matching timf3 samples too.
 */
#include "narrowband/fft3/fft3.h"

#include "core/base/saturate.h"
#include "core/memory/memory_block.h"
#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/params/ui.h"
#include "core/threads/kill.h"
#include "dsp/fft/fft.h"
#include "narrowband/fft3/fft3_shape.h"
#include "narrowband/fft3/shown_spectrum.h"
#include "narrowband/stages.h"
#include "wideband/listening.h"
#include "wideband/rings/afc_source.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/timf3.h"

#include <algorithm>
#include <bit>
#include <cassert>

namespace nivora {
namespace {

constexpr int ERR_NO_MEMORY_FOR_FFT3 = 1056;
constexpr int MIN_SIZE = 16;
constexpr int MAX_SIZE = 65536;
constexpr int MAX_AVERAGES = 9999;
constexpr double MAX_RING_FLOATS = 1 << 28;

using Notes = std::vector<const char*>;

/// The power of two nearest to the resolution asked for, but with a bin for every point that is shown.
int wanted_size(int shown_points) {
    // An exact size of 1920 becomes 2048, but 1300 becomes 1024, since 1.5 * 1300 = 1950 lies
    // below 2048.
    const int exact = clamp_to_int(2 * timf3_sampling_speed / bg.bandwidth, 1, 4 * MAX_SIZE);
    const int above = round_up_to_power_of_2(exact);
    return std::max(
        {1.5 * exact < above ? above / 2 : above, round_up_to_power_of_2(shown_points), MIN_SIZE});
}

// Applies the limits in turn, each to the size that the one before left. A limit is noted once
// however often it halves, and halving stops at MIN_SIZE.
int affordable_size(int size, Notes& notes) {
    const auto halve_while = [&](const char* limit, auto too_large) {
        if (size > MIN_SIZE && too_large())
            notes.push_back(limit);
        while (size > MIN_SIZE && too_large())
            size /= 2;
    };
    halve_while("Max N = 16", [&] { return size > MAX_SIZE; });
    // One block of timf3 and one whole transform must fit in 80 percent of that ring.
    halve_while(second_fft_enabled() ? "fft2 storage time" : "fft1 storage time",
                [&] { return timf3_block_floats + twice_rf_channels * size > 0.8 * timf3_size; });
    halve_while("baseband storage time",
                [&] { return 2 * size / timf3_sampling_speed > genparm[GP_BASEBAND_STORAGE_TIME]; });
    return size;
}

void adopt_size(int size) {
    // Halving the points while doubling their width keeps the picture about as wide: 1500 points
    // at size 1024 become 750, twice as broad.
    while (size < bg_points) {
        bg_points /= 2;
        bg.pixels_per_point = 2 * bg.pixels_per_point;
    }
    fft3_size = size;
    fft3_n = std::countr_zero(unsigned(size));
    bg_first_point = (size - bg_points) / 2;
    bg_hz_per_point = timf3_sampling_speed / size;
    // The factor 1.9 makes wanted_size find the same size again: for 2048 it computes about 2156,
    // which rounds down to 2048. A much smaller factor would double the size on the next call.
    bg.bandwidth = 1.9F * bg_hz_per_point;

    // Two transforms per transform length: 10 s of storage at 5 Hz per point allow 100 averages.
    const int storable = saturate(2.0 * genparm[GP_BASEBAND_STORAGE_TIME] * bg_hz_per_point);
    bg.fft3_avgnum = std::clamp(std::min<int>(bg.fft3_avgnum, storable), 1, MAX_AVERAGES);
}

/// The ring takes up what the source delivers in one go, and two seconds at the least.
bool allocate() {
    // With a source interval of 0.5 s the 2 s minimum applies; at 5 Hz per point that makes 20
    // steps, rounded up to 32.
    const double burst_time = std::max(2.0 * afc_fft_interval, 2.0);
    const int steps = round_up_to_power_of_2(std::max(saturate(2 * burst_time * bg_hz_per_point), 4));
    const int step_floats =
        round_up_to_power_of_2(genparm[GP_FIRST_MIXER_NO_OF_CHANNELS]) * twice_rf_channels * fft3_size;
    // Multiplied as double, since the product could overflow an int. The refusal comes before the
    // old block is freed.
    if (double(steps) * step_floats > MAX_RING_FLOATS)
        return false;

    fft3.memory().chk_free();
    fft3.reserve(fft3.memory(), 1, steps, step_floats);
    fft3.reader(FFT3_MIX2).set_role(ReaderRole::HOLDS);
    reserve_shown_spectrum(fft3.memory());
    memory_fft3 = fft3.memory().memalloc();
    return fft3.memory().allocated();
}

std::span<Complex> transform_at(const Ring<float, 1>& ring, Ring<float, 1>::Position position, int row,
                                int twice_rf_channels, int size) {
    const std::size_t floats = std::size_t(twice_rf_channels) * size;
    return as_complex(ring.item(position).subspan(row * floats, floats));
}

std::span<Complex> transform_at(Ring<float, 1>::Position position, int row) {
    return transform_at(fft3, position, row, twice_rf_channels, fft3_size);
}

std::optional<Fft3>& stage() {
    return narrowband_stages().fft3;
}

} // namespace

std::vector<const char*> init_fft3(int shown_points) {
    Notes notes;
    bg_points = shown_points;
    int size = affordable_size(wanted_size(shown_points), notes);
    // adopt_size goes before each attempt, because allocate works from the fft3_size and
    // bg_hz_per_point that it sets.
    for (adopt_size(size); !allocate(); adopt_size(size)) {
        notes.push_back("RAM memory");
        size /= 2;
        if (size < std::max(bg_points, MIN_SIZE)) {
            nvrerr(ERR_NO_MEMORY_FOR_FFT3);
            return notes;
        }
    }
    fft3.rewind();
    // Both readers start level. A publish moves one and a release the other by the same number of
    // floats, so the mixer's reader trails by exactly the transforms still waiting.
    timf3.reader(TIMF3_MIX2).move_to(timf3.reader(TIMF3_FFT3).position());
    stage().emplace(size, genparm[GP_THIRD_FFT_WINDOW], timf3.reader(TIMF3_FFT3), fft3);
    restart_shown_spectrum();
    return notes;
}

void check_fft3_memory() {
    fft3.memory().memcheck(498);
}

void free_fft3() {
    // The stage refers to the ring, so it goes before the ring's memory.
    stage().reset();
    fft3.memory().chk_free();
    memory_fft3 = 0;
}

Fft3Settings fft3_settings() {
    return {.fft3_size = fft3_size,
            .fft3_new_points = fft3_new_points,
            .rx_rf_channels = ui.rx_rf_channels,
            .twice_rf_channels = twice_rf_channels,
            .mixer_channels = genparm[GP_FIRST_MIXER_NO_OF_CHANNELS],
            .mix1_freq = mix1_freq};
}

Fft3::Fft3(int size, int window_power, Timf3Reader timf3, Ring<float, 1>& fft3)
    : timf3_(timf3), fft3_(fft3), plan_(size), shape_(make_fft3_shape(size, window_power)) {}

// A whole transform's worth of input must be waiting, although publish uses up only the new
// points.
bool Fft3::can_run(const Fft3Settings& settings) const {
    return timf3_.waiting() >= settings.twice_rf_channels * settings.fft3_size &&
           fft3_.room() > 1; // one transform of the ring stays free
}

void Fft3::transform_channel(const Fft3Settings& settings, int row) {
    const Timf3Ring& timf3 = timf3_.ring();
    const std::span<const Complex> ring = as_complex(timf3.channel(row));
    const std::span<Complex> points =
        transform_at(fft3_, fft3_.written(), row, settings.twice_rf_channels, settings.fft3_size);
    // Two channels lie interleaved, so the shift below gives both values of a point the same
    // weight: values 6 and 7 use window[3].
    const int channels = settings.rx_rf_channels;
    const float* const window = shape_.window.data();
    // Run by run of the ring, so that the loops need no mask. Positions count floats, two to a point.
    timf3.for_each_run(timf3_.position(), int(2 * points.size()), [&](int at, int first, int length) {
        const Complex* const values = &ring[at / 2];
        Complex* const out = points.data() + first / 2;
        const int count = length / 2;
        if (channels == 1)
            for (int n = 0; n < count; ++n)
                out[n] = window[first / 2 + n] * values[n];
        else
            for (int n = 0; n < count; ++n)
                out[n] = window[(first / 2 + n) >> (channels - 1)] * values[n];
    });
    // timf3 is the conjugate signal, so the inverse transform puts rising frequencies on rising points.
    plan_.inverse(points, channels);
    // Moves frequency zero from the first point to the middle, where bg_first_point centres the
    // shown range. Each half holds whole points, so interleaved channels stay in order.
    fft_swap_halves(points);
}

// Row 0 is always transformed. Another row is skipped while its frequency is negative, and its
// part of the item keeps its old contents.
void Fft3::make(const Fft3Settings& settings) {
    assert(settings.fft3_size == plan_.size());
    for (int row = 0; row < settings.mixer_channels; ++row)
        if (row == 0 || settings.mix1_freq[row] >= 0)
            transform_channel(settings, row);
}

// Valid only between make and publish, because publishing moves the write position on to the next
// item.
std::span<const Complex> Fft3::made_main_transform(const Fft3Settings& settings) const {
    return transform_at(fft3_, fft3_.written(), 0, settings.twice_rf_channels, settings.fft3_size);
}

void Fft3::publish(const Fft3Settings& settings) {
    // Advancing by less than a full transform creates the overlap: size 4096 with 2048 new points
    // reads half the samples again.
    timf3_.advance(settings.twice_rf_channels * settings.fft3_new_points);
    fft3_.publish(1);
}

bool fft3_can_run(const Fft3Settings& settings) {
    return stage() && stage()->can_run(settings);
}

// The stage must exist; fft3_can_run tells, and also checks for input and room.
void run_fft3(const Fft3Settings& settings) {
    Fft3& fft3_now = *stage();
    fft3_now.make(settings);
    // Before the step is published: the squelch's verdict goes with the step's place in the ring.
    add_to_shown_spectrum(fft3_now.made_main_transform(settings), fft3_now.shape().edge_taper);
    fft3_now.publish(settings);
}

std::span<const Complex> oldest_fft3_transform() {
    return transform_at(fft3.reader(FFT3_MIX2).position(), 0);
}

void release_fft3_transform() {
    fft3.reader(FFT3_MIX2).advance(1);
    timf3.reader(TIMF3_MIX2).advance(twice_rf_channels * fft3_new_points);
}

// The reference points into the stage, so it must not be kept across init_fft3 or free_fft3.
const Fft3Shape& fft3_shape() {
    static const Fft3Shape none; // before the first third FFT is made, or when there was no memory for it
    return stage() ? stage()->shape() : none;
}

} // namespace nivora
