/*
 * Routes register reads and writes to one shared parallel port and remembers the last control
 * byte, so that the PTT bit and the lines to the units can change independently. Callers give
 * absolute addresses, which are turned into a register of the open port. prepare_parport comes
 * first: it reads the parameters and opens the port, and until it succeeds the PTT switch does
 * nothing and the hand key counts as up. Register access normally holds LOCK_PARPORT, but the
 * forced switch to receive goes ahead without it after a short wait.
 */
#include "hardware/parport/parport.h"

#include "core/threads/locks.h"
#include "hardware/parport/usb2lpt.h"
#include "hardware/qmk/qmk_parms.h"

#include <mutex>

namespace nivora {
namespace {

/// The port inverts this bit, so receive is a low pin 14.
constexpr int PTT_RECEIVE_BIT = 0x02;
constexpr int HAND_KEY_UP_BIT = 0x10;
// Status bit 7, pin 11, reads 1 while its pin is low.
constexpr int INVERTED_STATUS_BITS = 0x80;

constexpr double FORCE_PATIENCE_SECONDS = 0.2;

/// Replaced under LOCK_PARPORT and `port_handover` both, so the forced switch to receive can take its own
/// share of the port without waiting for LOCK_PARPORT, which a stuck thread may hold.
std::shared_ptr<ParallelPort> open_port;
std::mutex port_handover;
int open_address = 0;
Shared<int> parport_control_byte = PTT_RECEIVE_BIT;

// The copy keeps the port alive after the mutex is released, even if attach_parport replaces it
// meanwhile.
std::shared_ptr<ParallelPort> share_of_port() {
    const std::lock_guard lock(port_handover);
    return open_port;
}

// Empty when no port is open or the address is outside its three registers, so callers may use
// open_port after a result. With the port at 0x378, 0x379 gives the status register and 0x37B
// gives nothing.
std::optional<ParallelPort::Register> register_at(int address) {
    const int offset = address - open_address;
    if (!open_port || offset < ParallelPort::DATA || offset > ParallelPort::CONTROL)
        return {};
    return static_cast<ParallelPort::Register>(offset);
}

// Changes just the bits in `mask`: with 0x03 remembered, mask 0x02 and bits 0 give 0x01. The byte
// is remembered even without a port, and the next one attached receives it.
void write_control(ParallelPort* port, int mask, int bits) {
    parport_control_byte = (parport_control_byte & ~mask) | (bits & mask);
    if (port)
        port->write(ParallelPort::CONTROL, static_cast<std::uint8_t>(parport_control_byte));
}

/// Under LOCK_PARPORT.
void write_control(int mask, int bits) {
    write_control(open_port.get(), mask, bits);
}

} // namespace

void attach_parport(std::unique_ptr<ParallelPort> port) {
    const ScopedLock lock(LOCK_PARPORT);
    std::shared_ptr<ParallelPort> old_port = std::move(port); // closed once the forced write is done with it
    {
        const std::lock_guard handover(port_handover);
        open_port.swap(old_port);
    }
    open_address = qmk_parms.parport;
    write_control(PTT_RECEIVE_BIT, PTT_RECEIVE_BIT);
}

bool nvr_parport_ok() {
    // A new address in the parameters also reopens the port. After a failed opening open_port
    // stays null, so the next call tries again.
    if (!open_port || open_address != qmk_parms.parport)
        attach_parport(qmk_parms.parport == USB2LPT_ADDRESS ? open_usb2lpt(qmk_parms.libusb_version)
                                                            : ParallelPort::open(qmk_parms.parport));
    return open_port != nullptr;
}

std::uint8_t nvr_parport_read(int address) {
    const ScopedLock lock(LOCK_PARPORT);
    const auto which = register_at(address);
    return which ? open_port->read(*which).value_or(0) : 0;
}

void nvr_parport_write(std::uint8_t byte, int address) {
    const ScopedLock lock(LOCK_PARPORT);
    if (const auto which = register_at(address))
        open_port->write(*which, byte);
}

bool prepare_parport() {
    // Cleared first, so that the PTT and hand key functions leave the port alone while it is being
    // set up.
    parport_ready = false;
    read_par_qmk();
    parport_ready = qmk_parms.parport != 0 && nvr_parport_ok();
    return parport_ready;
}

void parport_select_unit(int address) {
    nvr_parport_write(static_cast<std::uint8_t>(address), qmk_parms.parport + ParallelPort::DATA);
}

void parport_set_control(int lines) {
    const ScopedLock lock(LOCK_PARPORT);
    // The mask leaves out the PTT bit, so a command to a unit cannot switch between transmit and
    // receive.
    write_control(~PTT_RECEIVE_BIT, lines);
}

int parport_status() {
    return nvr_parport_read(qmk_parms.parport + ParallelPort::STATUS);
}

int parport_acknowledge_mask() {
    switch (qmk_parms.parport_pin) {
    case 10: return 0x40;
    case 11: return 0x80;
    case 12: return 0x20;
    case 13: return 0x10;
    case 15: return 0x08;
    default: return 0;
    }
}

bool parport_acknowledges(bool bit) {
    // The exclusive or undoes the port's inversion. For pin 11 a status of 0x80 becomes 0, a low
    // pin, which acknowledges a true bit.
    const bool pin_high = (parport_status() ^ INVERTED_STATUS_BITS) & parport_acknowledge_mask();
    return pin_high != bit;
}

void parport_switch_tx_rx(bool transmit) {
    const ScopedLock lock(LOCK_PARPORT);
    if (parport_ready)
        write_control(PTT_RECEIVE_BIT, transmit ? 0 : PTT_RECEIVE_BIT);
}

void parport_force_receive() {
    // Goes on after 0.2 seconds whether or not the lock was obtained, and gives it back only if it
    // was.
    const bool locked = nvr_try_lock(LOCK_PARPORT, FORCE_PATIENCE_SECONDS);
    write_control(share_of_port().get(), PTT_RECEIVE_BIT, PTT_RECEIVE_BIT);
    if (locked)
        nvr_unlock(LOCK_PARPORT);
}

bool parport_hand_key_down() {
    const ScopedLock lock(LOCK_PARPORT);
    if (!parport_ready || !open_port || open_address == USB2LPT_ADDRESS)
        return false;
    // A failed read counts as key up, so an error cannot key the transmitter.
    return (open_port->read(ParallelPort::STATUS).value_or(HAND_KEY_UP_BIT) & HAND_KEY_UP_BIT) == 0;
}

} // namespace nivora
