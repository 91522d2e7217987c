/*
 * Lets callers work on one source of spectra without knowing which FFT supplies it. Nearly every
 * function asks second_fft_enabled() anew and turns to the fft2 or the fft1 ring, so buffers,
 * block numbers and waits agree only while that answer stays the same. Blocks are ring indices,
 * whereas finished_spectra() gives a running position.
 */
#include "wideband/rings/afc_source.h"

#include "core/params/genparm.h"
#include "core/threads/slots.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/fft2.h"

namespace nivora {

namespace {

/// What ends a sleep of the thread in `slot`.
auto slot_stop(ThreadSlot slot) {
    // The slot is captured by value because the returned predicate outlives this call.
    return [slot] { return stop_requested(slot) || pause_requested(slot); };
}

} // namespace

std::span<float> afc_fft_float() {
    return second_fft_enabled() ? fft2.fft2_float : fft1.fft1_float;
}

std::span<std::int16_t> afc_fft_short() {
    return fft2.fft2_short; // empty when the second FFT is off
}

std::span<float> afc_fft_power() {
    return second_fft_enabled() ? fft2.fft2_power : fft1.fft1_power;
}

std::span<CrossPower> afc_fft_xypower() {
    return second_fft_enabled() ? fft2.fft2_xypower : fft1.fft1_xypower;
}

int afc_fft_write_block() {
    // A first-FFT spectrum counts as finished once the FFT1_POST reader has moved past it, not
    // when it is written.
    return second_fft_enabled() ? fft2.index(fft2.written()) : fft1.index(fft1.reader(FFT1_POST).position());
}

int afc_fft_read_block() {
    return second_fft_enabled() ? fft2.index(fft2.reader(FFT2_MIX1).position())
                                : fft1.index(fft1.reader(FFT1_READ).position());
}

std::int64_t finished_spectra() {
    return second_fft_enabled() ? fft2.written() : fft1.reader(FFT1_POST).position();
}

// `seen` is a running count like that of finished_spectra(), not a block index.
bool await_new_spectrum(ThreadSlot slot, std::int64_t seen, RingClock::time_point deadline) {
    if (second_fft_enabled())
        return fft2.reader(FFT2_MIX1).await_passed(seen + 1, slot_stop(slot), deadline);
    return fft1.reader(FFT1_READ).await_passed(seen + 1, slot_stop(slot), deadline);
}

bool await_unread_spectrum(ThreadSlot slot, RingClock::time_point deadline) {
    if (second_fft_enabled())
        return fft2.reader(FFT2_MIX1).await_data(1, slot_stop(slot), deadline);
    return await_unread_fft1_transform(slot, deadline);
}

// Waits on the first FFT even when the second is enabled.
bool await_unread_fft1_transform(ThreadSlot slot, RingClock::time_point deadline) {
    return fft1.reader(FFT1_READ).await_data(1, slot_stop(slot), deadline);
}

bool await_unread_fft1_transform(ThreadSlot slot) {
    return fft1.reader(FFT1_READ).await_data(1, slot_stop(slot));
}

bool await_rings_for_fft1(ThreadSlot slot) {
    return await_rings(slot, [slot](auto) { await_unread_fft1_transform(slot); });
}

// Moves the reader whose position afc_fft_read_block() reports.
void place_first_mixer(int block) {
    if (second_fft_enabled())
        place_reader_at_next(fft2.reader(FFT2_MIX1), block);
    else
        place_reader_at_next(fft1.reader(FFT1_READ), block);
}

} // namespace nivora
