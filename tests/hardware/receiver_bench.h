#pragma once

#include "core/params/fg.h"
#include "core/platform/files.h"
#include "core/threads/slots.h"
#include "hardware/dispatch.h"
#include "hardware/receivers/dialogue.h"
#include "hardware/receivers/starter.h"
#include "streams/sound/snd.h"
#include "streams/timf1.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <complex>
#include <numbers>

namespace nivora {

/// A receiver's input thread with a ring to fill, and nothing behind it.
class ReceiverBench : public testing::Test {
protected:
    static constexpr int BLOCK_BYTES = 4096;

    ReceiverBench() {
        setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
        timf1.attach(ring_, static_cast<int>(ring_.size()));
        timf1_set_roles(false);
        for (const ThreadSlot slot : {THREAD_RTLS, THREAD_MIRS, THREAD_BL_S})
            thread_entry[slot].connect(Starter::thread_body);
        // The frequency window does more; a receiver needs only to be tuned.
        center_freq_follow_up.connect([](double, CenterFreqFollowUp then) {
            if (then.tune)
                set_hardware_frequency();
        });
    }

    ~ReceiverBench() override {
        stop();
        center_freq_follow_up.connect(nullptr);
        ui = {};
        timf1.shape(1);
        unsetenv("XDG_DATA_HOME");
    }

    static void install(const std::string& fake) {
        std::filesystem::create_symlink(RECEIVER_FAKES + fake, user_folder(Folder::LIBRARIES) + fake);
    }

    /// Writes one of the files that the stand-ins obey.
    static void set(const char* file, double value) {
        ASSERT_TRUE(replace_file(file, std::to_string(value)));
    }

    static bool logged(const std::string& lines) {
        return ("\n" + read_text_file("radio.log").value_or("")).find("\n" + lines + "\n") !=
               std::string::npos;
    }

    static void describe_input(ReceiverFormat format) {
        select_input(format);
        snd[RXAD].framesize = ui.rx_ad_channels * (format.mode & DWORD_INPUT ? 4 : 2);
        snd[RXAD].block_bytes = BLOCK_BYTES;
        snd[RXAD].block_frames = BLOCK_BYTES / snd[RXAD].framesize;
        snd[RXAD].interrupt_rate =
            static_cast<float>(format.rate) / static_cast<float>(snd[RXAD].block_frames);
    }

    void start(ThreadSlot slot, void (*body)()) {
        timf1_rewind();
        thread_entry[slot_ = slot].connect(body);
        nvr_start_thread(slot);
    }

    void stop() const {
        if (thread_started(slot_))
            stop_thread(slot_);
    }

    /// The first `count` values that have been handed on; the thread is stopped once they are there.
    template <class Sample>
    std::span<const Sample> received(std::size_t count) const {
        EXPECT_TRUE(wait_until(
            [&] { return std::size_t(timf1.written()) >= count * sizeof(Sample) || kill_all_flag; }));
        stop();
        EXPECT_EQ(nvrerr_code, 0);
        return as_samples<Sample>(timf1.storage()).first(count);
    }

    /// The amplitude at `hz` of the I/Q channel that starts at `first` in each frame.
    template <class Sample>
    static double amplitude(std::span<const Sample> samples, double hz, int first = 0) {
        const std::size_t step = ui.rx_ad_channels, frames = samples.size() / step;
        std::complex<double> sum;
        for (std::size_t i = 0; i < frames; ++i)
            sum += std::complex<double>(samples[i * step + first], samples[i * step + first + 1]) *
                   std::polar(1.0, -2 * std::numbers::pi * hz * double(i) / ui.rx_ad_speed);
        return std::abs(sum) / double(frames);
    }

private:
    TempFolder folder_;
    Bytes ring_ = Bytes(1 << 26); // never wraps, however slow the machine
    ThreadSlot slot_ = THREAD_RTL;
};

} // namespace nivora
