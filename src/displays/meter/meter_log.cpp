/*
 * Averages meter levels over a fixed number of points and writes each mean to the log file; until
 * `start` sets that number, `add` does nothing.
 */
#include "displays/meter/meter_log.h"

#include "core/base/format.h"
#include "core/platform/clock.h"
#include "core/platform/files.h"
#include "core/threads/kill.h"

namespace nivora {
namespace {

constexpr int ERR_METER_LOG_CREATE = 1206;
constexpr int ERR_METER_LOG_WRITE = 1207;
constexpr const char* LOG_FILE = "s-meter.txt";

} // namespace

void MeterLog::start(int points_per_line) {
    *this = {};
    points_per_line_ = points_per_line;
    start_time_ = nvr_current_time();
    if (points_per_line > 0 && !replace_file(LOG_FILE, std::string_view()))
        nvrerr(ERR_METER_LOG_CREATE);
}

void MeterLog::add(float level) {
    if (points_per_line_ <= 0)
        return;
    sum_ += level;
    if (++count_ < points_per_line_)
        return;
    // The file is replaced, not extended. Two levels of 5.0 and 6.0 bels give 10 * 11 / 2 = 55 dB.
    if (!replace_file(LOG_FILE, format("%f ; %.2f ; %d \n", 10 * sum_ / count_,
                                       nvr_current_time() - start_time_, line_++)))
        nvrerr(ERR_METER_LOG_WRITE);
    sum_ = 0;
    count_ = 0;
}

} // namespace nivora
