#include "hardware/receivers/starter.h"

#include "core/platform/clock.h"

#include <algorithm>
#include <utility>

namespace nivora {
namespace {

Shared<Starter*> current_starter;

} // namespace

Starter::Starter(ThreadSlot slot, std::function<void()> stream, std::function<void()> cancel)
    : slot_(slot), stream_(std::move(stream)), cancel_(std::move(cancel)) {
    current_starter = this;
    nvr_start_thread(slot_);
}

Starter::~Starter() {
    // A cancel that comes before the library has begun to stream is lost, so one is not enough.
    while (thread_started(slot_) && !returned_) {
        cancel_();
        nvr_sleep(10'000);
    }
    nvr_join_thread(slot_);
}

void Starter::thread_body() {
    Starter& starter = *current_starter;
    thread_status_flag[starter.slot_] = THREAD_STATUS_RUNNING;
    starter.stream_();
    starter.returned_ = true;
}

int library_buffer_count(int sample_rate, int buffer_length) {
    return std::max(4, sample_rate / 10 / buffer_length);
}

} // namespace nivora
