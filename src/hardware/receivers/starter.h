#pragma once

#include "core/threads/slots.h"

#include <functional>

namespace nivora {

/// Lends a thread to a library whose stream is one long call. There is one at a time.
class Starter {
public:
    /// `cancel` asks `stream` to return. It must be harmless before that call has begun and after it is over.
    Starter(ThreadSlot slot, std::function<void()> stream, std::function<void()> cancel);
    /// Cancels until the stream has returned.
    ~Starter();
    Starter(const Starter&) = delete;
    Starter& operator=(const Starter&) = delete;

    /// The body of the starter slots.
    static void thread_body();

private:
    ThreadSlot slot_;
    std::function<void()> stream_;
    std::function<void()> cancel_;
    Shared<bool> returned_;
};

/// How many buffers of that length the library is to keep under way: a tenth of a second's worth.
int library_buffer_count(int sample_rate, int buffer_length);

} // namespace nivora
