/*
 * Gives the network's threads their bodies and routes net_send_listen_freq to report_listen_freqs,
 * so that its callers need not know the function behind it.
 */
#include "network/network.h"
#include "app/wiring/wiring.h"
#include "core/threads/slots.h"
#include "network/control_client.h"
#include "streams/network_state.h"

namespace nivora {

void wire_network() {
    thread_entry[THREAD_SEND].connect(net_send_thread);
    thread_entry[THREAD_SERV].connect(net_server_thread);
    thread_entry[THREAD_RXRN].connect(net_rx_thread);
    thread_entry[THREAD_RXFN].connect(net_rx_fft1_thread);
    net_send_listen_freq.connect(report_listen_freqs);
}

} // namespace nivora
