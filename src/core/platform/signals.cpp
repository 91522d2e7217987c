#include "core/platform/signals.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace nivora {

namespace {

constexpr int LEAVE = SIGUSR1; // what ends the catcher, once the program is leaving
std::atomic<bool> leaving = false;

} // namespace

StopSignals::StopSignals(void (*handler)()) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    sigset_t caught;
    sigemptyset(&caught);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, LEAVE})
        sigaddset(&caught, number);
    pthread_sigmask(SIG_BLOCK, &caught, nullptr);

    catcher = std::thread([=] {
        for (int number = 0; sigwait(&caught, &number) == 0;) {
            if (number != LEAVE)
                handler();
            else if (leaving)
                return;
        }
    });
}

StopSignals::~StopSignals() {
    leaving = true;
    pthread_kill(catcher.native_handle(), LEAVE);
    catcher.join();
}

void raise_stop_request() {
    ::kill(::getpid(), SIGTERM); // to the process: only the catcher takes it
}

} // namespace nivora
