/*
 * Runs the job on a worker thread, which fulfils a promise at the end, while the caller waits on
 * the matching future.
 */
#include "core/platform/time_limit.h"

#include "core/platform/processor.h"

#include <chrono>
#include <future>
#include <thread>

namespace nivora {

bool run_with_time_limit(double seconds, std::function<void()> job) {
    std::promise<void> done;
    // A promise's future, unlike one from std::async, does not wait in its destructor for a late
    // job.
    const std::future<void> finished = done.get_future();
    std::thread worker([job = std::move(job), done = std::move(done)]() mutable {
        set_thread_name("Drv");
        job();
        job = nullptr; // what it held is released before the caller goes on
        done.set_value();
    });
    const bool in_time =
        finished.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
    if (in_time)
        worker.join();
    else
        worker.detach();
    return in_time;
}

} // namespace nivora
