#include "hardware/funcube/funcube_tuner.h"

#include "core/base/little_endian.h"
#include "core/base/saturate.h"
#include "core/base/scope_exit.h"

#include <array>
#include <cstdio>

namespace nivora {
namespace {

constexpr int VENDOR_ID = 0x04D8;
constexpr int PRODUCT_ID = 0xFB31;

constexpr int SET_FREQUENCY = 101;
constexpr int READ_OFFSET = 40;
constexpr int ANSWER_TIMEOUT_MS = 1000;

int whole_khz_on_uhf(int hz) {
    return hz > 300000000 ? hz / 1000 * 1000 : hz;
}

int on_grid(int hz) {
    hz = whole_khz_on_uhf(hz);
    const int step = hz >= 100000000 ? 100 : hz >= 10000000 ? 10 : 0;
    return step == 0 ? hz : (hz + 4) / step * step;
}

} // namespace

FcdFrequency::FcdFrequency(double mhz, int ppb_correction)
    : nominal_hz(on_grid(saturate_round(1e6 * mhz))), correction_hz(saturate(mhz * ppb_correction / 1000)),
      sent_hz(whole_khz_on_uhf(saturate(long{nominal_hz} + correction_hz))) {}

std::optional<std::uint32_t> FcdTuner::exchange(const char* caller, int command, std::uint32_t value) {
    status_ = NOT_FOUND;
    hid_device* const device = hid_ ? hid_->hid_open(VENDOR_ID, PRODUCT_ID, nullptr) : nullptr;
    if (!device)
        return {};
    const ScopeExit close([&] { hid_->hid_close(device); });

    std::array<std::uint8_t, 65> report{0, static_cast<std::uint8_t>(command)};
    put_le<std::uint32_t>(report, 2, value);
    if (const int result = hid_->hid_write(device, report.data(), report.size()); result < 0)
        std::fprintf(stderr, "%s: hid_write=%d\n", caller, result);
    report = {};
    if (const int result = hid_->hid_read_timeout(device, report.data(), report.size(), ANSWER_TIMEOUT_MS);
        result < 0)
        std::fprintf(stderr, "%s: hid_read=%d\n", caller, result);

    status_ = report[0] == command ? RUNNING : BOOTLOADER;
    if (status_ != RUNNING || report[1] != 1)
        return {};
    return get_le<std::uint32_t>(report, 2);
}

std::optional<std::uint32_t> FcdTuner::set_frequency(int hz) {
    return exchange("write_value_to_fcd", SET_FREQUENCY, hz);
}

bool FcdTuner::write_value_to_fcd(Setting setting, int value) {
    exchange("write_value_to_fcd", setting, value);
    return status_ == RUNNING;
}

std::optional<int> FcdTuner::read_value_from_fcd(Setting setting) {
    if (const auto value = exchange("read_value_from_fcd", setting + READ_OFFSET, 0))
        return static_cast<int>(*value & 0xFF);
    if (status_ == RUNNING)
        status_ = BOOTLOADER;
    return {};
}

} // namespace nivora
