#pragma once

#include <atomic>
#include <chrono>
#include <complex>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

// What the stand-in receivers share. A test works them through files in the working directory:
//   radio_carrier   holds the frequency, in Hz, of the one signal at the antenna
//   radio_absent    while it exists the receiver is unplugged
//   radio_silent    while it exists the receiver delivers nothing
//   radio.log       gets a line for each call of interest
namespace {

using namespace std::chrono_literals;

/// The number in the file; `otherwise` without the file, and 1 if it is empty.
inline double setting(const char* file_name, double otherwise = 0) {
    std::FILE* file = std::fopen(file_name, "r");
    if (!file)
        return otherwise;
    double value = 1;
    std::ignore = std::fscanf(file, "%lf", &value);
    std::fclose(file);
    return value;
}

inline bool absent() {
    return setting("radio_absent") != 0;
}

/// Gives 0, which most libraries mean for success.
[[gnu::format(printf, 1, 2)]] inline int note(const char* pattern, ...) {
    std::FILE* log = std::fopen("radio.log", "a");
    va_list arguments;
    va_start(arguments, pattern);
    std::vfprintf(log, pattern, arguments);
    va_end(arguments);
    std::fputc('\n', log);
    std::fclose(log);
    return 0;
}

/// An ideal receiver of the carrier.
class Tuner {
public:
    std::atomic<double> rate = 1;
    std::atomic<double> frequency = 0;

    /// The next `frames` as I, Q, I, Q, when they are due; none while the receiver is silent.
    /// The noise has a standard deviation of half a unit.
    template <class Sample>
    std::vector<Sample> take(std::size_t frames, double amplitude, double dc = 0) {
        if (setting("radio_silent") != 0) {
            std::this_thread::sleep_for(10ms);
            due_ = {};
            return {};
        }
        if (due_ == Clock::time_point{})
            due_ = Clock::now();
        due_ += std::chrono::nanoseconds(static_cast<long>(1e9 * static_cast<double>(frames) / rate));
        std::this_thread::sleep_until(due_);

        const double cycles = (setting("radio_carrier") - frequency) / rate;
        const std::complex<double> turn = std::polar(1.0, 2 * std::numbers::pi * cycles);
        if (std::abs(cycles) > 0.5)
            amplitude = 0;
        std::vector<Sample> samples;
        samples.reserve(2 * frames);
        for (std::size_t i = 0; i < frames; ++i, phasor_ *= turn)
            for (const double part : {phasor_.real(), phasor_.imag()}) {
                const double value = dc + amplitude * part;
                samples.push_back(
                    static_cast<Sample>(std::is_integral_v<Sample> ? std::rint(value + noise()) : value));
            }
        return samples;
    }

    void restart() { due_ = {}; }

private:
    using Clock = std::chrono::steady_clock;

    double noise() {
        double sum = -1.5;
        for (int i = 0; i < 3; ++i)
            sum += (random_ = random_ * 1664525 + 1013904223) * 0x1p-32;
        return sum;
    }

    Clock::time_point due_;
    std::complex<double> phasor_ = 1;
    std::uint32_t random_ = 1;
};

/// A library's own thread, which repeats a delivery until it is stopped.
class Pump {
public:
    void start(std::function<void()> deliver) {
        thread_ = std::jthread([deliver](std::stop_token stop) {
            while (!stop.stop_requested())
                deliver();
        });
    }

    void stop() { thread_ = {}; }

private:
    std::jthread thread_;
};

/// The blocking read of the dongle libraries, which forgets a cancel that comes before it.
class AsyncRead {
public:
    int run(const std::function<void()>& deliver) {
        for (cancelled_ = false; !cancelled_;)
            deliver();
        return 0;
    }

    int cancel() {
        cancelled_ = true;
        return 0;
    }

private:
    std::atomic<bool> cancelled_;
};

template <class Sample>
std::vector<std::uint8_t> pack24(const std::vector<Sample>& values) {
    std::vector<std::uint8_t> bytes(3 * values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        std::memcpy(&bytes[3 * i], &values[i], 3);
    return bytes;
}

template <class Value, std::size_t COUNT>
int give_list(const Value (&values)[COUNT], Value* list) {
    if (list)
        std::memcpy(list, values, sizeof values);
    return COUNT;
}

} // namespace
