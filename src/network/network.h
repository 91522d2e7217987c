#pragma once

// The network as a run sees it.
namespace nivora {

/// Opens the sockets of the streams to send and of the control server. With network input it also waits for
/// the sender and takes over its input format into `ui`. Every failure is a fatal error.
void net_start();

/// When the station is to send to an address file that holds no address: says so on the screen, waits for a
/// key and takes the send bits out of ui.network_flag. True then.
bool refuse_faulty_send_address();

/// Puts what the sender has said back in force, after parameter screens that may have overruled it.
void net_adopt_sender_format();

/// With network input, once the receive buffers exist: installs the sender's corrections.
void net_fetch_corrections();

/// Closes every socket. No thread that uses one may be running.
void net_close();

// Thread bodies.
void net_send_thread();    ///< THREAD_SEND
void net_server_thread();  ///< THREAD_SERV
void net_rx_thread();      ///< THREAD_RXRN
void net_rx_fft1_thread(); ///< THREAD_RXFN

} // namespace nivora
