/*
 * Opens and closes the network side of a run, and takes over the format and corrections of a
 * remote sender. net_start() closes what an earlier start left, reads par_network, opens a UDP
 * outlet per stream to send and, where needed, the TCP listener, then looks for the sender if the
 * input is the network. What the sender said stays in net_sender, from which
 * net_adopt_sender_format() sets input format and tuning. net_fetch_corrections() builds its
 * requests on that format, so it must come later. The sockets live in net_socket_table until
 * net_close().
 */
#include "core/base/format.h"
#include "core/params/fg.h"
#include "core/params/genparm.h"
#include "core/params/run_state.h"
#include "core/screen/frame_buffer.h"
#include "core/screen/keyboard.h"
#include "core/screen/text.h"
#include "core/threads/kill.h"
#include "network/control_client.h"
#include "network/find_sender.h"
#include "network/network.h"
#include "network/settings.h"
#include "network/sockets.h"
#include "streams/correction_framing.h"
#include "streams/network_state.h"
#include "streams/sound/snd.h"
#include "wideband/corrections/correction_files.h"
#include "wideband/corrections/corrections.h"
#include "wideband/listening.h"
#include "wideband/rings/fft1.h"
#include "wideband/setup/rx_sizes.h"

namespace nivora {
namespace {

constexpr int ERR_SENDER_IQ_CORRECTION = 1049;
constexpr int ERR_SENDER_FILTER_CORRECTION = 1055;
constexpr int ERR_NO_SOCKET = 1249;
constexpr int ERR_RAW18_OF_16_BITS = 1250;
constexpr int ERR_RAW24_OF_16_BITS = 1251;
constexpr int ERR_SEND_STREAMS_CHANGED = 1252;
constexpr int ERR_NETWORK_FILE = 1265;
constexpr int ERR_NO_CONTROL_PORT = 1275;
constexpr int ERR_CONTROL_LISTEN = 1276;

/// Too many open files, or a system that forbids the program the network: the run ends with the reason.
bool open_outlets(const NetworkSettings& netpar) {
    const auto address =
        parse_ip_address(net_address(netpar.send_group, SEND_ADDRESS_FILE).value_or(DEFAULT_NET_ADDRESS));
    for (int stream = 0; stream < STREAM_COUNT; ++stream) {
        if (!net_sends(net_streams[stream].send_flag))
            continue;
        // Every stream has its own port, the base port plus its StreamId: with base 50000, stream
        // 2 goes to 50002. The outlet is in the table before broadcasting is asked for, so
        // net_close() also covers one that failed here.
        StreamOutlet& outlet =
            net_socket_table.outlets[stream] = {Socket::udp(), {*address, netpar.port + stream}};
        if (!outlet.socket.allow_broadcast())
            return refuse_run(ERR_NO_SOCKET);
    }
    return true;
}

/// par_network written anew by another program or instance since this one read it: a start again mends it.
bool check_send_streams(const NetworkSettings& netpar) {
    // The 18 and 24 bits are cut from 4-byte input samples, so 2-byte input cannot supply them.
    // With both streams on, the error names the 18-bit one.
    if (net_sends(NET_SEND_RAW18 | NET_SEND_RAW24) && (ui.rx_input_mode & DWORD_INPUT) == 0)
        return refuse_run(net_sends(NET_SEND_RAW18) ? ERR_RAW18_OF_16_BITS : ERR_RAW24_OF_16_BITS);
    // net_start() comes here only while some stream other than fft2 is on, so send bits that
    // refuse_send_address() has just cleared do not count as a change.
    if ((ui.network_flag & NET_SEND_BITS) != netpar.send)
        return refuse_run(ERR_SEND_STREAMS_CHANGED);
    return !kill_all_flag;
}

/// Clients look only at the first port. The others let more stations on one machine send to other programs.
bool open_listener() {
    constexpr int PORTS = 10;
    constexpr int BACKLOG = 5;
    // Each try takes a fresh socket, because one that failed halfway may already have some options
    // set. A port that cannot be bound leads on to the next, but a bound one that cannot listen
    // ends the search.
    for (int port = CONTROL_PORT; port < CONTROL_PORT + PORTS; ++port) {
        Socket socket = Socket::tcp();
        if (!socket.reuse_address() || !socket.set_buffer_sizes(8192, 8192) || !socket.bind({.port = port}))
            continue;
        if (!socket.listen(BACKLOG))
            return refuse_run(ERR_CONTROL_LISTEN);
        net_socket_table.listener = std::move(socket);
        return true;
    }
    return refuse_run(ERR_NO_CONTROL_PORT);
}

bool is_baseband(StreamId stream) {
    return stream == STREAM_BASEB16 || stream == STREAM_BASEB24;
}

/// Asks for a correction and frames it as its file would be. `header` is what the answer leaves unsaid, and
/// `answered_words` are the words that it brings. Empty when the sender has none, and when the run has ended.
Bytes fetch_correction(NetMessage request, CorrectionHeader header, std::initializer_list<int> answered_words,
                       std::optional<std::size_t> block_bytes(const CorrectionHeader&), int error) {
    // The answer is one byte, 0 for no correction, then the answered words as 4-byte little-endian
    // integers in the order of the list, then the body. The reads must keep that order, as nothing
    // in the answer marks its parts.
    const std::optional<Bytes> has_one = ask_sender(request) ? net_tcp_recv(1) : std::nullopt;
    if (!has_one || has_one->front() == 0)
        return {};
    // A word that fails to arrive counts as 0; the length check and the read of the body then
    // settle the outcome.
    for (const int word : answered_words)
        header[word] = get_le<std::int32_t>(net_tcp_recv(4).value_or(Bytes(4)), 0);
    const std::optional<std::size_t> length = block_bytes(header);
    // The block's length counts the header twice, and neither copy travels: frame_correction()
    // supplies them from `header`. No length means that the header was rejected, and then no body
    // is read.
    const std::optional<Bytes> body = length ? net_tcp_recv(*length - 2 * sizeof header) : std::nullopt;
    if (body)
        return frame_correction(header, *body);
    if (mode_result == RESULT_NONE && !kill_all_flag) // not when the run has given up on the sender
        refuse_from_sender(error);
    return {};
}

Bytes fetch_filter_block() {
    text_at_cell(1, 6, "Waiting for filter calibration info");
    CorrectionHeader header{};
    // Rate, channels and input mode are this station's settings, which match the sender's only
    // once net_adopt_sender_format() has run.
    header[FILTER_RX_MODE] = rx_mode;
    header[FILTER_INPUT_MODE] = ui.rx_input_mode;
    header[FILTER_RATE] = ui.rx_ad_speed;
    header[FILTER_RF_CHANNELS] = ui.rx_rf_channels;
    return fetch_correction(NETMSG_GET_FILTER_CORR, header, {FILTER_LOG2_SIZE, FILTER_SIZE, FILTER_POINTS},
                            filter_block_bytes, ERR_SENDER_FILTER_CORRECTION);
}

Bytes fetch_iq_block() {
    text_at_cell(1, 6, "Waiting for I/Q balance calibration info");
    CorrectionHeader header{};
    header[IQ_INPUT_MODE] = ui.rx_input_mode & IQ_DATA;
    header[IQ_RATE] = ui.rx_ad_speed;
    header[IQ_RF_CHANNELS] = ui.rx_rf_channels;
    header[IQ_MAGIC] = IQCORR_MAGIC;
    return fetch_correction(NETMSG_GET_IQ_CORR, header, {IQ_SEGMENTS}, iq_block_bytes,
                            ERR_SENDER_IQ_CORRECTION);
}

bool refuse_send_address(const NetworkSettings& netpar) {
    const std::optional<std::string> fault = send_address_fault(netpar);
    if (!fault)
        return false;
    // Only the bits in `ui` are cleared, so the rest of the start goes on as for a station that
    // sends nothing.
    ui.network_flag &= ~NET_SEND_BITS;
    nvr_clear_screen();
    text_at_cell(10, 10, *fault);
    text_at_cell(10, 11, "Nothing is sent until it holds one line, such as 10.0.0.35,");
    text_at_cell(10, 12, "or N on the main menu chooses a send group.");
    text_at_cell(20, 14, PRESS_ANY_KEY);
    await_key();
    nvr_clear_screen();
    return true;
}

} // namespace

bool refuse_faulty_send_address() {
    const std::optional<NetworkSettings> netpar = read_par_network();
    // A par_network that cannot be read gives false here; net_start() is what reports it.
    return net_sends() && netpar && refuse_send_address(*netpar);
}

void net_start() {
    net_close();
    net_marker_x.fill(NO_MARKER);
    listen_freq_sent_ms = 0;
    nvr_clear_screen();
    const std::optional<NetworkSettings> netpar = read_par_network();
    if (!netpar) {
        refuse_run(ERR_NETWORK_FILE);
        return;
    }

    // This must precede open_outlets(), which would otherwise fall back on the default address and
    // send there.
    if (net_sends())
        refuse_send_address(*netpar);
    if (!open_outlets(*netpar))
        return;
    // fft2 on its own needs neither the sample width check nor a control server, so a station that
    // sends nothing else opens no listener.
    if (net_sends(NET_SEND_BITS & ~NET_SEND_FFT2) && !(check_send_streams(*netpar) && open_listener()))
        return;
    if (!net_receives() || kill_all_flag)
        return;
    if (find_sender(net_address(netpar->receive_group, RECEIVE_ADDRESS_FILE).value_or(DEFAULT_NET_ADDRESS),
                    netpar->port))
        net_adopt_sender_format();
    nvr_clear_screen();
}

void net_adopt_sender_format() {
    const StreamDescription& description = net_sender.description;
    description.format.put_in_use();
    snd[RXAD].block_bytes = description.unit_bytes;
    if (net_sender.stream == STREAM_FFT1) {
        senders_fft1 = {.fft1_n = description.fft1_n, .fft1_size = description.fft1_size};
        genparm[GP_FIRST_FFT_WINDOW] = description.fft1_window;
    }
    set_center_freq(net_sender.first_header.frequency_mhz);
    // During calibration the passband keeps direction 1, whatever the sender's header says.
    fg.direction = passband_direction = calib_run_flag ? 1 : net_sender.first_header.direction;
    freq_from_input_flag = !is_baseband(net_sender.stream);
}

void net_fetch_corrections() {
    // timf2 and the baseband have been through the sender's corrections already.
    const bool uncorrected = net_sender.stream != STREAM_TIMF2 && !is_baseband(net_sender.stream);
    // I/Q data that is marked as digital needs no balance correction from the sender.
    const bool wants_iq = (ui.rx_input_mode & (IQ_DATA | DIGITAL_IQ)) == IQ_DATA;
    const Bytes filter_block = uncorrected ? fetch_filter_block() : Bytes{};
    // The second request is left out if the first one ended the run. Both answers are in before
    // anything is installed.
    const Bytes iq_block =
        uncorrected && wants_iq && !kill_all_flag && mode_result == RESULT_NONE ? fetch_iq_block() : Bytes{};
    if (kill_all_flag || mode_result != RESULT_NONE)
        return;

    nvr_clear_screen();
    calib_flags = 0;
    // The station's own files serve whenever no block came, whether the sender had none or was not
    // asked.
    if (filter_block.empty())
        read_filtercorr_file();
    else if (!install_filter_block(filter_block))
        refuse_from_sender(ERR_SENDER_FILTER_CORRECTION);
    if (mode_result != RESULT_NONE)
        return;
    if (iq_block.empty() && (ui.rx_input_mode & IQ_DATA) != 0)
        read_iqcorr_file();
    else if (!iq_block.empty() && !install_iq_block(iq_block))
        refuse_from_sender(ERR_SENDER_IQ_CORRECTION);
}

void net_close() {
    // Assigning an empty table drops all outlets, the inlet and the listener at once.
    net_socket_table = {};
    set_control_connection({});
    for (NetSendRing* ring : {&fft1_net_buf, &netsend_baseb16_ring, &netsend_baseb24_ring})
        ring->configure(0, 0);
}

} // namespace nivora
