#pragma once

#include <thread>

namespace nivora {

/// While it lives, an interrupt, a termination request or a hang-up calls `handler`, on a thread of its own,
/// and neither a closed pipe nor a file-size limit ends the process. A hang-up that the program was started
/// with ignored (nohup) stays ignored. Make it before other threads exist.
/// Its end waits for a handler that is running, so that nothing the handler touches is torn down under it.
class StopSignals {
public:
    explicit StopSignals(void (*handler)());
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::thread catcher;
};

/// Hands a termination request to the handler of `StopSignals`, as if one had come from outside.
void raise_stop_request();

} // namespace nivora
