#pragma once

#include "core/threads/slots.h"
#include "hardware/receivers/failure.h"
#include "hardware/receivers/ring_feed.h"
#include "streams/timf1.h"

#include <functional>
#include <memory>
#include <string>

// The input thread that all receivers share.
namespace nivora {

/// What differs from one receiver to the next. The constructor reads the parameter file, finds the device
/// and configures it; the destructor ends the stream and closes. Everything runs on the input thread, and
/// all but the destructor may throw what failure.h describes.
class ReceiverDriver {
public:
    virtual ~ReceiverDriver() = default;

    /// From here on samples go into the ring, through ring_feed().
    virtual void start() = 0;
    virtual void send_gain() {}
    virtual void send_frequency() {}

    /// Returns when there may be new samples, and after WAIT_SLICE_S at the latest. This one waits for a
    /// callback's announce_samples(); a driver without a callback reads its samples here.
    virtual void await_samples();

    /// May the block where timf1's writer stands be handed on?
    virtual bool block_ready() const;
};

/// No wait is longer than this without a look at input_stopping().
inline constexpr double WAIT_SLICE_S = 0.1;

/// The whole life of an input thread.
void run_receiver(ThreadSlot slot, const std::function<std::unique_ptr<ReceiverDriver>()>& open);

template <class Driver>
void run_receiver(ThreadSlot slot) {
    run_receiver(slot, [] { return std::make_unique<Driver>(); });
}

/// The run is ending or, outside a run, the program is.
bool input_stopping();
void abandon_if_stopping();

// For callbacks.

/// The ring from where the callback stands on, published through timf1_arrivals.
RingFeed ring_feed();
/// Bytes that a callback has put into timf1 ahead of the input thread.
int bytes_waiting(const InputArrivals& arrivals);
/// Wakes the input thread if a whole block waits.
void announce_samples();

// For constructors.

/// The line that counts the seconds while a device is missing.
struct SearchNotice {
    std::string text = "Waiting";
    std::function<void(const std::string&)> draw; ///< if empty, near the top left corner
    double pause_s = 0.1;
    int quiet_tries = 0; ///< made at once and without a word
};

void draw_on_last_row(const std::string& text);

/// Tries until the device is open or the run is stopped.
void search_for_device(const SearchNotice& notice, const std::function<bool()>& try_to_open);

/// If par_userint's rate is off by more than that part of itself, the run ends with `error_code`'s text on
/// the screen: the receiver's set-up writes both files anew.
void require_rate_near(double exact_hz, double tolerance, int error_code);

/// Puts the device's own rate in the place of par_userint's.
void adopt_exact_rate(double exact_hz);

/// set_hardware_gain for a device that has just told its steps, with the result shown.
void settle_gain();

/// `fg.center_freq` in Hz. One that the receiver cannot reach is first replaced by one in the 40 m band.
double reachable_frequency_hz(double highest_hz);

} // namespace nivora
