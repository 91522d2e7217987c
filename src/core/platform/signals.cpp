#include "core/platform/signals.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace nivora {

namespace {

constexpr int LEAVE = SIGUSR1; // what ends the catcher, once the program is leaving
std::atomic<bool> leaving = false;

/// A hang-up that whoever started the program chose to ignore (nohup, a detached job) stays ignored: a
/// signal that a thread waits for would be taken whatever its disposition.
bool inherited_as_ignored(int number) {
    struct sigaction inherited = {};
    return sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
}

} // namespace

StopSignals::StopSignals(void (*handler)()) {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    sigset_t caught;
    sigemptyset(&caught);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, LEAVE})
        if (number != SIGHUP || !inherited_as_ignored(number))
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
