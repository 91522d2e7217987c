#pragma once

#include "hardware/receivers/dialogue.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// What the Airspy and the Airspy HF+ have in common. Their libraries cannot list units, only open the next
// one that is free. `Library` offers open, close, serial_of and get_samplerates for its `Device`.
namespace nivora {

inline constexpr int ERR_AIRSPY_CLOSE = 1315;
inline constexpr int ERR_AIRSPY_PARAMETERS = 1400;
inline constexpr int ERR_AIRSPY_RATE = 1401;
inline constexpr int ERR_AIRSPY_NO_LIBUSB = 1402;
inline constexpr int ERR_AIRSPY_NO_LIBRARY = 1403;
inline constexpr int ERR_AIRSPY_SET_RATE = 1404;
inline constexpr int ERR_AIRSPY_START = 564998;

inline constexpr double AIRSPY_SEARCH_PAUSE_S = 0.3;

/// High word first.
using AirspySerial = std::array<int, 2>;

std::string serial_text(AirspySerial serial);

/// What a callback does with the samples that it is given.
enum class StreamState { STOPPING = -1, RUNNING = 0, STARTING = 1 };

/// The open units, no two with the same serial number.
template <class Library>
class AirspyUnits {
public:
    using Device = typename Library::Device;

    explicit AirspyUnits(const Library& library) : library_(library) {}
    ~AirspyUnits() { close_all(); }
    AirspyUnits(const AirspyUnits&) = delete;
    AirspyUnits& operator=(const AirspyUnits&) = delete;

    /// Opens all that answer. Gives 0 if any did, else the library's error.
    int open_all() {
        constexpr std::size_t MOST_UNITS = 8;
        std::vector<Device*> opened;
        int result = 0;
        for (Device* device = nullptr; opened.size() < MOST_UNITS && (result = library_.open(&device)) == 0;)
            opened.push_back(device);
        for (Device* device : opened) {
            const std::optional<AirspySerial> serial = library_.serial_of(device);
            if (serial && std::ranges::count(serials_, *serial) == 0) {
                devices_.push_back(device);
                serials_.push_back(*serial);
            } else {
                close(device);
            }
        }
        return opened.empty() ? result : 0;
    }

    /// Opens just these, in this order; or none, if one of them is missing.
    bool open_only(const std::vector<AirspySerial>& wanted) {
        open_all();
        std::vector<Device*> kept;
        for (const AirspySerial& serial : wanted)
            if (const auto at = std::ranges::find(serials_, serial); at != serials_.end())
                kept.push_back(devices_[at - serials_.begin()]);
        const auto is_kept = [&](Device* device) { return std::ranges::count(kept, device) > 0; };
        const bool complete = std::ranges::count_if(devices_, is_kept) == std::ssize(wanted);
        if (complete)
            std::erase_if(devices_, is_kept);
        close_all();
        if (complete) {
            devices_ = kept;
            serials_ = wanted;
        }
        return complete;
    }

    /// False if any close so far has failed.
    bool close_all() {
        for (; !devices_.empty(); devices_.pop_back())
            close(devices_.back());
        serials_.clear();
        return all_closed_well_;
    }

    const std::vector<Device*>& devices() const { return devices_; }
    const std::vector<AirspySerial>& serials() const { return serials_; }

    /// In Hz, by rate number.
    std::vector<std::uint32_t> sample_rates(Device* device) const {
        constexpr std::uint32_t MOST_RATES = 100;
        std::uint32_t count = 0;
        library_.get_samplerates(device, &count, 0);
        std::vector<std::uint32_t> rates(std::min(count, MOST_RATES));
        if (!rates.empty())
            library_.get_samplerates(device, rates.data(), static_cast<std::uint32_t>(rates.size()));
        return rates;
    }

private:
    void close(Device* device) { all_closed_well_ &= library_.close(device) == 0; }

    const Library& library_;
    std::vector<Device*> devices_;
    std::vector<AirspySerial> serials_;
    bool all_closed_well_ = true;
};

// Set-up questions.

/// Repeats `open`, which gives a complaint or, once a unit answers, nothing. A key abandons the dialogue.
void await_airspy(int column, const std::function<std::string()>& open);

/// Lists the units from `row` on, but for `taken`, and gives the index of the chosen one.
int choose_airspy(const std::vector<AirspySerial>& serials, int& row, int taken = -1);

/// Lists the rates from `row` on and gives the number of the chosen one.
int choose_airspy_rate(const std::vector<std::uint32_t>& rates, int& row);

/// Shows the reason, waits for a key and abandons the dialogue.
[[noreturn]] void give_up_airspy(int column, int row, const std::string& reason);

/// The display line for the rate, from that of the I/Q samples with its correction.
std::string airspy_rate_line(double corrected_rate_hz, int freq_adjust);

} // namespace nivora
