/*
 * Ties the Morse decoder to the program's buffers, settings and screen. Memory has to be allocated
 * before a reset can create the decoder; while there is none, cw_decode does nothing and
 * cw_decoder gives null. Each step passes the ring positions in, hands over the keying spectrum
 * when enough has gathered, and then moves the baseband reader to the decoder's start.
 */
#include "narrowband/morse/morse.h"

#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/memory/memory_block.h"
#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/text.h"
#include "narrowband/baseband/filter.h"
#include "narrowband/baseband/measurements.h"
#include "narrowband/baseband/rings.h"
#include "narrowband/baseband/setup.h"
#include "narrowband/coherent_display.h"
#include "narrowband/morse/decoder.h"

#include <algorithm>
#include <optional>

namespace nivora {

namespace {

class ScreenDisplay : public CwDisplay {
    void element_count(int count, bool first_look) override {
        show_cw_mark(CwMark::ELEMENTS, format("%4d", count), first_look ? LIGHT_RED : YELLOW);
    }

    void chirp(float angle) override {
        // The marker sits one and a half times cg_size from the centre, on the side opposite to
        // the angle: angle 0 puts it to the left.
        cg_marker_x = saturate_round(cg_xcenter - 1.5 * cg_size * std::cos(angle));
        cg_marker_y = saturate_round(cg_ycenter - 1.5 * cg_size * std::sin(angle));
    }

    void waveform_learnt() override {
        constexpr int PASS_WRAP = 1000; // three digits
        show_cw_mark(CwMark::PASSES, format("WIDE OK%3d", passes_), GREY);
        passes_ = (passes_ + 1) % PASS_WRAP;
    }

    void correlated(SamplePos position, Complex weight, Complex sample) override {
        constexpr float SIGNAL_SCALE = 1e11F;
        ring_at(cw_trace_sh1, position) = SIGNAL_SCALE * weight;
        ring_at(cw_trace_sh2, position) = sample;
    }

    void finished() override { show_cw_mark(CwMark::END, "", CYAN); }

    int passes_ = 0;
};

MemoryBlock memory("morse");
ScreenDisplay display;
// Declared after the display, to which it keeps a reference, so that it is destroyed first.
std::optional<CwDecoder> decoder;
int cw_spectrum_wait = 0;

KeyingSignal baseband_signal() {
    const std::vector<float>& response = baseband_filter().response;
    // The rings are passed as views and show new samples at once, but the filter response is a
    // copy, so a changed filter reaches the decoder only when it is created anew.
    return {
        .power = baseband.baseb_power,
        .threshold = baseband.baseb_agc_input,
        .coherent = baseband.baseb_coherent,
        .wideband = baseband.baseb_wideband,
        .carrier = baseband.baseb_carrier,
        .filter_response = {response.begin() + response.size() / 2, response.end()},
        .transform_size = mix2_size,
        .sampling_speed = baseband_sampling_speed,
        .keying_template_max = saturate(14 * baseb_response_points),
        .cw_list_max = saturate(0.25 * baseb_size / baseb_response_points),
    };
}

/// The keying spectrum is averaged over about 600 filter response times, and looked at three times in them.
void restart_keying_spectrum() {
    // A spectrum of 50 bins gives 12 spectra, a wait of 4 and a weight of 0.89, whose twelfth
    // power is a quarter. Above 600 bins the count is 0, so the weight is set to 0 without
    // dividing by it.
    const int spectra = 600 / std::max(static_cast<int>(cw_spectrum.size()), 1);
    cw_spectrum_wait = (spectra + 1) / 3;
    cw_spectrum_weight = spectra > 0 ? std::pow(0.25F, 1.0F / spectra) : 0;
    cw_spectrum_count = 0;
    std::ranges::fill(cw_spectrum, 0);
}

} // namespace

void free_cw_decoder() {
    // The decoder goes first because it holds a span over cw_runs, which the memory block owns.
    decoder.reset();
    memory.chk_free();
}

void init_cw_decoder() {
    // Freeing comes before the test of the setting, so that switching decoding off also removes an
    // existing decoder.
    free_cw_decoder();
    if (!genparm[GP_ENABLE_MORSE_DECODING])
        return;
    memory.add_memalloc(1, cw_runs, baseb_size);
    int id = 2;
    for (auto* trace : {&cw_trace_detected, &cw_trace_envelope, &cw_trace_sh1, &cw_trace_sh2})
        memory.add_memalloc(id++, *trace, baseb_size);
    if (memory.memalloc())
        reset_cw_decoder();
    else
        mode_result = RESULT_OUT_OF_MEMORY;
}

void reset_cw_decoder() {
    if (!memory.allocated())
        return;
    restart_keying_spectrum();
    std::ranges::fill(cw_runs, saturate<std::int16_t>(-baseb_response_points));
    // Reader and decoder start at the same position, the newest sample, so earlier keying is left
    // out.
    baseband.reader(BASEB_MORSE).move_to(baseband.written());
    decoder.emplace(baseband_signal(), cw_runs, baseband.written(), display);
}

void cw_decode() {
    if (!decoder)
        return;
    const bool spectrum_is_new = cw_spectrum_count >= cw_spectrum_wait;
    // The count starts again here, so that the next spectrum is handed over only after another
    // full wait.
    if (spectrum_is_new)
        cw_spectrum_count = 0;
    decoder->cw_decode(baseband.written(), baseb_settled_index,
                       spectrum_is_new ? cw_spectrum : std::span<float>());
    // Taken after the step, which may have moved the start forward.
    baseband.reader(BASEB_MORSE).move_to(decoder->cw_decode_start());
}

const CwDecoder* cw_decoder() {
    // The pointer must not be kept across free_cw_decoder, which destroys the object.
    return decoder ? &*decoder : nullptr;
}

} // namespace nivora
