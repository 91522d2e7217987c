#pragma once

#include "hardware/receivers/gain_steps.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the libraries of the RTL2832 and the Mirics dongles have in common.
namespace nivora {

inline constexpr int ERR_DONGLE_SAVE = 381268;

/// The first twelve characters of the serial number, packed.
using DongleSerial = std::array<int, 3>;

struct Dongle {
    std::uint32_t index;
    DongleSerial serial;
    std::string description;
};

/// The three calls by which both libraries list their dongles.
struct DongleDirectory {
    std::uint32_t (*count)();
    const char* (*name)(std::uint32_t index);
    int (*usb_strings)(std::uint32_t index, char* manufacturer, char* product, char* serial);

    std::vector<Dongle> list() const;

    /// Offers `open` each dongle with that serial number, until it takes one.
    bool open_by_serial(const DongleSerial& serial,
                        const std::function<bool(std::uint32_t index)>& open) const;

    /// The first question of a set-up. Gives up with `not_found` when there is no dongle.
    Dongle choose(const char* not_found, int& row) const;
};

/// Keeps a tuner's gains in a GainList for as long as its dongle is open.
class OpenGainList {
public:
    /// `read` gives the number of gains, and fills the list if it is given one. Without a usable number
    /// it stops the program with `code`, or, if the operator can mend it, shows its text and gives up.
    OpenGainList(GainList& gains, const std::function<int(int* list)>& read, int code, bool mendable = false);
    ~OpenGainList() { gains_.close(); }
    OpenGainList(const OpenGainList&) = delete;
    OpenGainList& operator=(const OpenGainList&) = delete;

private:
    GainList& gains_;
};

/// Bytes that the library is to deliver at a time: one block's worth of 8-bit samples, in whole USB packets.
int dongle_buffer_length();

/// Says that the dongle refused the rate, and takes that away again after a key.
void report_refused_rate(int row);

} // namespace nivora
