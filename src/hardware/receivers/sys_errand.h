#pragma once

#include <functional>
#include <mutex>

namespace nivora {

/// Work that a driver has the Sys command thread do on its open device. A request that is served late, as
/// it may be when the program is being killed, finds the offer withdrawn and does nothing.
class SysErrand {
public:
    /// Its end waits for a run that is under way.
    class [[nodiscard]] Offer {
    public:
        Offer(SysErrand& errand, std::function<void()> work) : errand_(errand) {
            errand_.set(std::move(work));
        }
        ~Offer() { errand_.set(nullptr); }
        Offer(const Offer&) = delete;
        Offer& operator=(const Offer&) = delete;

    private:
        SysErrand& errand_;
    };

    void run() {
        const std::lock_guard lock(mutex_);
        if (work_)
            work_();
    }

private:
    void set(std::function<void()> work) {
        const std::lock_guard lock(mutex_);
        work_ = std::move(work);
    }

    std::mutex mutex_;
    std::function<void()> work_;
};

} // namespace nivora
