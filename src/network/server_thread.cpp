/*
 * Runs the thread that answers clients on the control channel and shows on screen who is connected
 * and where they listen. net_server_thread gives serve_request to a ControlServer as its callback,
 * so requests are answered from inside serve(). Answers are byte strings built from the current
 * settings, genparm or the installed correction files. After serve() returns, the loop compares
 * the client count and the accept error with the values it took before, and draws or reports the
 * difference. The clients' frequencies then become pixel columns in net_marker_x, which the screen
 * thread shares, and a second list goes to set_relayed_freqs.
 */
#include "core/base/format.h"
#include "core/base/saturate.h"
#include "core/params/bg.h"
#include "core/params/genparm.h"
#include "core/platform/clock.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/notices.h"
#include "core/screen/redraw.h"
#include "core/threads/slots.h"
#include "narrowband/output/output.h"
#include "network/control_client.h"
#include "network/control_server.h"
#include "network/network.h"
#include "network/sockets.h"
#include "streams/correction_framing.h"
#include "streams/network_state.h"
#include "streams/recording/playback_state.h"
#include "streams/sound/snd.h"
#include "wideband/corrections/correction_files.h"
#include "wideband/listening.h"
#include "wideband/rings/fft1.h"
#include "wideband/rings/timf2.h"
#include "wideband/waterfall_axis.h"

#include <algorithm>

// What this station answers on the control channel, and how it shows its clients.
namespace nivora {
namespace {

// An I/Q stream carries two numbers for each RF channel, so two RF channels give a channel count
// of 4.
InputFormat iq_format(int more_mode_bits, int rf_channels, int rate) {
    return {IQ_DATA | more_mode_bits, rf_channels, 2 * rf_channels, rate};
}

StreamDescription describe_raw() {
    return {InputFormat::in_use(), snd[RXAD].block_bytes, fft1_size, fft1_n, genparm[GP_FIRST_FFT_WINDOW]};
}

StreamDescription describe_timf2() {
    // Real samples become half as many complex ones: 96000 real samples a second give 48000 I/Q
    // pairs. Input that is I/Q already keeps its rate.
    const int rate = (ui.rx_input_mode & IQ_DATA) != 0 ? ui.rx_ad_speed : ui.rx_ad_speed / 2;
    return {iq_format(fft1_back_float ? DWORD_INPUT : 0, ui.rx_rf_channels, rate), snd[RXAD].block_bytes};
}

/// AM and FM send two channels of audio, the other modes an I/Q pair for each signal that they play.
StreamDescription describe_baseb16() {
    const int rate = genparm[GP_OUTPUT_SAMPLING_SPEED];
    return {bfo_in_use() ? iq_format(0, baseb_out_pairs, rate) : InputFormat{0, 2, 2, rate},
            baseb16_chunk_bytes()};
}

StreamDescription describe_baseb24() {
    return {
        iq_format(DWORD_INPUT | DIGITAL_IQ, ui.rx_rf_channels, saturate_round(netsend_baseb24_rate.load())),
        netsend_baseb24_ring.chunk_bytes()};
}

/// A byte that says whether there is a correction, then those words of its header and its body.
Bytes correction_answer(const Bytes& block, std::initializer_list<int> header_words) {
    const std::optional<CorrectionHeader> header = correction_header(block);
    // A block too short for a header and input from a file get the same answer, the single byte 0,
    // so a client need not tell them apart.
    if (!header || input_is_file())
        return {0};
    Bytes answer{1};
    // The words go out in the order of the list, each as four bytes. A filter answer thus has 1 +
    // 3 * 4 = 13 bytes ahead of its body, an I/Q answer 1 + 4 = 5.
    for (const int word : header_words)
        append_le<std::int32_t>(answer, (*header)[word]);
    const ByteView body = correction_body(block);
    answer.insert(answer.end(), body.begin(), body.end());
    return answer;
}

void tune_for_client(int hz) {
    // The counter moves only when set_mix1_freq returns true, but the redraws below are requested
    // in either case.
    if (set_mix1_freq(0, limit_listening_freq(hz)))
        ++listen_change_counter;
    request_redraw(redraw_listening_freq);
    request_redraw(redraw_center_freq);
    wake_screen();
}

// The value matters only to the two frequency messages. These return no bytes, and neither does a
// code that the switch does not know.
Bytes serve_request(NetMessage code, std::int32_t value) {
    switch (code) {
    case NETMSG_GET_RAW_INFO: return describe_raw().encode();
    case NETMSG_GET_TIMF2_INFO: return describe_timf2().encode();
    case NETMSG_GET_BASEB16_INFO: return describe_baseb16().encode();
    case NETMSG_GET_BASEB24_INFO: return describe_baseb24().encode();
    case NETMSG_GET_FFT1_INFO:
        return wire_words({genparm[GP_FIRST_FFT_WINDOW], genparm[GP_FIRST_FFT_BANDWIDTH],
                           genparm[GP_FIRST_FORWARD_FFT_VERSION]});
    case NETMSG_GET_FILTER_CORR:
        // The order of these words is the order in which the client receives them, so a change
        // here changes the protocol.
        return correction_answer(installed_filtercorr_file, {FILTER_LOG2_SIZE, FILTER_SIZE, FILTER_POINTS});
    case NETMSG_GET_IQ_CORR: return correction_answer(installed_iqcorr_file, {IQ_SEGMENTS});
    case NETMSG_SET_FREQ: tune_for_client(value); break;
    case NETMSG_REMOVE_FREQ: report_removed_freq(value); break;
    default: break;
    }
    return {};
}

/// The row of this station's own marker in column `x`, or -1.
int own_marker_at(int x) {
    // If two of the station's markers share a column, the lowest row is the one returned.
    for (int row = 0; row < genparm[GP_FIRST_MIXER_NO_OF_CHANNELS]; ++row)
        if (wg_marker_x[row] == x)
            return row;
    return -1;
}

std::vector<int> marker_columns(const std::vector<MilliHz>& frequencies) {
    std::vector<int> columns;
    for (const MilliHz frequency : frequencies) {
        // The factor 1e-3 turns millihertz into hertz, and 0.5 rounds to the nearest column. With
        // the first column 10 at 7000000 Hz and 100 Hz a pixel, 7025000 Hz gives 10 + 250 + 0.5,
        // column 260. Saturation keeps a far-off frequency within int, and the range test below
        // then drops it.
        const int x = saturate(wg_first_x + (frequency * 1e-3 - wg_first_freq) / wg_hz_per_pixel + 0.5);
        // Both edge columns are excluded. A column that holds one of the station's own markers is
        // left out, and clients that fall on the same pixel share one entry.
        if (x > wg_first_x && x < wg_last_x && own_marker_at(x) < 0 && std::ranges::count(columns, x) == 0)
            columns.push_back(x);
    }
    return columns;
}

/// A marker that stays keeps its slot, so that the screen thread leaves it alone.
void net_update_client_freqs(const std::vector<MilliHz>& frequencies) {
    // Two passes: the first strikes the columns already on show from this list and frees the slots
    // no longer wanted, the second puts what is left into free slots. With slots 40 and 60 and
    // wanted columns 60 and 80, 40 is cleared, 60 stays untouched and 80 takes a free slot.
    std::vector<int> unplaced = marker_columns(frequencies);
    bool changed = false;
    for (Shared<int>& marker : net_marker_x)
        if (marker != NO_MARKER && std::erase(unplaced, marker.load()) == 0) {
            // The exchange empties the slot and yields its old column in one step. An own marker
            // can stand there because it has moved onto a client's column, which marker_columns
            // then leaves out.
            if (const int row = own_marker_at(marker.exchange(NO_MARKER)); row >= 0)
                marker_shown_x[row] = NO_MARKER; // erasing the one takes the other with it
            changed = true;
        }
    // Columns beyond the number of free slots are not shown. They get another chance at the next
    // call, since the list is built afresh each time.
    for (Shared<int>& marker : net_marker_x)
        if (marker == NO_MARKER && !unplaced.empty()) {
            marker = unplaced.back();
            unplaced.pop_back();
            changed = true;
        }
    // This runs on every pass of the server loop, so an unchanged set of markers must not cost a
    // redraw.
    if (changed) {
        request_redraw(redraw_wg_spectrum);
        wake_screen();
    }
}

/// One green dot for each client, along the top edge of the screen.
void show_client_dots(int before, int now) {
    // Only the dots that differ are painted: going from 3 clients to 1 blackens dots 1 and 2, at x
    // = 5 and 10, and an equal count paints nothing.
    for (int client = std::min(before, now); client < std::max(before, now); ++client)
        nvr_fill_box(5 * client, 0, 3, 3, client < now ? LIGHT_GREEN : BLACK);
}

/// Once for each spell in which callers wait in vain.
void tell_accept_error(int before, int now) {
    constexpr int NOTICE_ROWS = 3;
    // A different error number is told at once. A return to 0 shows nothing, but lets the same
    // error be told again later.
    if (now != 0 && now != before)
        wg_message(format("Control port cannot take a client: %s. Trying again each second.",
                          socket_error_text(now).c_str()),
                   NOTICE_ROWS);
}

} // namespace

void net_server_thread() {
    // The loop asks keep_running only between calls of serve(), so a longer wait would also delay
    // the end of the thread.
    constexpr double LONGEST_WAIT = 0.1; // s
    ControlServer server(std::move(net_socket_table.listener), serve_request);
    while (keep_running(THREAD_SERV)) {
        // These two must be read before serve(), which can change both.
        const int clients_before = server.client_count();
        const int accept_error_before = server.accept_error();
        // One reading of the clock serves the whole pass, so both frequency lists below are taken
        // for the same instant.
        const double now = nvr_current_time();
        server.serve(now, LONGEST_WAIT);
        tell_accept_error(accept_error_before, server.accept_error());
        show_client_dots(clients_before, server.client_count());
        net_update_client_freqs(server.listening_freqs(now, true));
        set_relayed_freqs(server.listening_freqs(now, false));
    }
}

} // namespace nivora
