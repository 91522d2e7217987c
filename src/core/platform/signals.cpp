#include "core/platform/signals.h"

#include <csignal>
#include <thread>

namespace nivora {

void catch_stop_signals(void (*handler)()) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    for (const int number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stop_signals, number);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    std::thread([=] {
        for (int number = 0; sigwait(&stop_signals, &number) == 0;)
            handler();
    }).detach();
}

} // namespace nivora
