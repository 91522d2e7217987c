#include "wideband/setup/rx_run.h"

#include <cassert>
#include <memory>

namespace nivora {
namespace {

std::shared_mutex run_guard; ///< held to replace or drop the run, shared by a look at it
std::unique_ptr<RxRun> current;

} // namespace

RxRun& rx_run() {
    assert(current != nullptr);
    return *current;
}

RxRunPeek::RxRunPeek() : hold_(run_guard), run_(current.get()) {}

void make_rx_run() {
    auto fresh = std::make_unique<RxRun>();
    const std::unique_lock replacing(run_guard);
    current = std::move(fresh);
}

void drop_rx_run() {
    std::unique_ptr<RxRun> dropped;
    const std::unique_lock dropping(run_guard);
    dropped = std::move(current);
}

} // namespace nivora
