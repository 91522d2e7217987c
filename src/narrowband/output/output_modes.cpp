/*
 * Settles which output the operator's request can really have, and puts it into effect. A request
 * starts from the bits of the default mode number; resolving it wraps values that were counted too
 * far and drops what the channels, receive mode or network cannot serve. The result replaces both
 * the request and the settings in use, so the next button press counts on from what is playing. A
 * difference between the two asks for a new baseband setup.
 */
#include "narrowband/output/output_modes.h"

#include "core/params/bg.h"
#include "core/params/network_flags.h"
#include "narrowband/baseband/setup.h"
#include "narrowband/output/audio_stage.h"
#include "narrowband/output/output.h"
#include "streams/daout.h"

#include <algorithm>

namespace nivora {
namespace {

constexpr int LAST_FM_MODE = 3;

/// The fields of "Default output mode".
struct BitField {
    int shift;
    int bits;

    // The shift binds tighter than the mask: for the limiter, 13 >> 2 is 3, and 3 & 3 leaves 3.
    // put() does not mask, so a value too wide for its field would spill into the next one.
    int get() const { return genparm[GP_DEFAULT_OUTPUT_MODE] >> shift & ((1 << bits) - 1); }
    int put(int value) const { return value << shift; }
};

constexpr BitField EXTRA_BYTE{0, 1};
constexpr BitField EXTRA_CHANNEL{1, 1};
constexpr BitField LIMITER{2, 2};
constexpr BitField OUTPUT_MODE{4, 2};
constexpr BitField DELAY_CHANNEL{6, 1};
constexpr BitField XY_OUTPUT{7, 1};

OutputSettings in_use;

int cycled(int value, int first, int last) {
    return value < first || value > last ? first : value;
}

/// Two signals need two channels.
void resolve_signals(OutputSettings& output) {
    const bool stereo = ui.rx_max_da_channels > 1;
    output.output_mode = cycled(output.output_mode, OUTPUT_PLAIN, OUTPUT_COHERENT);
    output.delay_channel &= stereo && bfo_in_use();
    output.xy_output &= stereo && ui.rx_rf_channels == 2;
    // Both flags are already cleared without stereo, so here only the output mode itself can still
    // ask for two signals.
    if (!stereo && output.pairs() == 2)
        output.output_mode = OUTPUT_COHERENT;
}

int resolve_agc(const OutputSettings& output, int present) {
    const int wanted = morse_decoding() ? AGC_OFF : cycled(output.agc_flag, AGC_OFF, AGC_TWIN);
    // With both channels in use for X and Y, the single AGC is skipped: a step from off to on
    // lands on twin, and the step after that wraps to off.
    if (output.xy_output)
        return wanted == AGC_OFF ? AGC_OFF : AGC_TWIN;
    if (wanted != AGC_TWIN || (rx_mode == RX_MODE_AM && output.output_mode != OUTPUT_PLAIN))
        return wanted;
    // Either the twin AGC has lost its use, or the button has stepped past the only one there is.
    return present == AGC_TWIN ? AGC_ON : AGC_OFF;
}

int resolve_ch2_phase(const OutputSettings& output) {
    if (output.pairs() != 1 || output.da_channels != 2)
        return CH2_IN_PHASE;
    const bool has_quadrature = rx_mode == RX_MODE_SSB && output.output_mode != OUTPUT_COHERENT;
    return cycled(output.ch2_phase, CH2_IN_PHASE, has_quadrature ? CH2_QUADRATURE : CH2_INVERTED);
}

} // namespace

int OutputSettings::pairs() const {
    const bool two = output_mode == OUTPUT_SIGNAL_AND_CARRIER || output_mode == OUTPUT_COHERENT_IQ;
    return two || delay_channel || xy_output ? 2 : 1;
}

OutputSettings resolve_output(OutputSettings request, const OutputSettings& present) {
    OutputSettings output = request;
    // The signals come first, because the AGC, the channel count and the phase below all depend on
    // the resolved mode and flags.
    resolve_signals(output);
    output.agc_flag = resolve_agc(output, present.agc_flag);

    output.fm_mode = cycled(request.fm_mode, 0, LAST_FM_MODE);
    output.fm_subtract = cycled(request.fm_subtract, FM_SUBTRACT_STEREO, FM_SUBTRACT_MONO);
    if (output.fm_subtract == FM_SUBTRACT_NETWORK && !net_sends(NET_SEND_BASEB24))
        output.fm_subtract = FM_SUBTRACT_MONO;

    output.da_bytes = std::clamp(cycled(request.da_bytes, ui.rx_min_da_bytes, ui.rx_max_da_bytes), 1, 2);
    // Two signals raise the lower bound to 2: a request for 3 channels where the card allows 1 to
    // 2 wraps to 1, then becomes 2 if pairs() is 2.
    output.da_channels = std::clamp(cycled(request.da_channels, ui.rx_min_da_channels, ui.rx_max_da_channels),
                                    output.pairs(), 2);
    output.ch2_phase = resolve_ch2_phase(output);
    return output;
}

int default_da_channels() {
    return 1 + EXTRA_CHANNEL.get();
}

void init_output_request() {
    // Both copies start equal, so the first check_bg_parms() sees a change only where resolving
    // alters the request.
    in_use = output_request = {.da_bytes = 1 + EXTRA_BYTE.get(),
                               .da_channels = default_da_channels(),
                               .output_mode = OUTPUT_MODE.get(),
                               .delay_channel = DELAY_CHANNEL.get() != 0,
                               .xy_output = XY_OUTPUT.get() != 0,
                               .agc_flag = bg.agc_flag,
                               .fm_mode = bg.fm_mode,
                               .fm_subtract = bg.fm_subtract};
    da_limiter_mode = LIMITER.get();
}

int output_mode_number() {
    // The inverse of init_output_request(), taken from the values in use: 2 bytes, 2 channels,
    // limiter 1 and the rest zero give 1 + 2 + 4 = 7.
    return EXTRA_BYTE.put(rx_da_bytes - 1) + EXTRA_CHANNEL.put(rx_da_channels - 1) +
           LIMITER.put(da_limiter_mode) + OUTPUT_MODE.put(baseb_output_mode) +
           DELAY_CHANNEL.put(baseb_delay_channel) + XY_OUTPUT.put(baseb_xy_output);
}

void check_bg_parms() {
    pause_rx_output();
    output_request = resolve_output(output_request, in_use);
    // Or-ing keeps a reinit that is already pending, even if this call changes nothing.
    baseband_reinit_request |= output_request != in_use;
    in_use = output_request;

    rx_da_bytes = in_use.da_bytes;
    rx_da_channels = in_use.da_channels;
    da_max_amplitude = max_amplitude(in_use.da_bytes);
    baseb_output_mode = in_use.output_mode;
    baseb_delay_channel = in_use.delay_channel;
    baseb_xy_output = in_use.xy_output;
    baseb_out_pairs = in_use.pairs();
    // This must run before bg.agc_flag is overwritten below, as the old flag tells whether AGC
    // went on or off. A change between single and twin leaves the gain alone.
    if ((in_use.agc_flag == AGC_OFF) != (bg.agc_flag == AGC_OFF)) // the gain keeps its place on the bar
        bg.output_gain =
            static_cast<float>(in_use.agc_flag == AGC_OFF ? bg.output_gain * gain_ratio_without_agc()
                                                          : bg.output_gain / gain_ratio_without_agc());
    bg.agc_flag = in_use.agc_flag;
    bg.fm_mode = in_use.fm_mode;
    bg.fm_subtract = in_use.fm_subtract;
    bg.ch2_phase = in_use.ch2_phase;
}

} // namespace nivora
