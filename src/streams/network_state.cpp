#include "streams/network_state.h"

#include "core/base/ring.h"
#include "core/base/saturate.h"
#include "core/params/genparm.h"
#include "streams/input_block.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace nivora {
namespace {

constexpr int LARGEST_FRAME_BYTES = 16;

} // namespace

void NetSendRing::configure(int capacity, int chunk_bytes) {
    const std::scoped_lock guard(lock_);
    bytes_ = Bytes(capacity);
    read_ = waiting_ = 0;
    chunk_bytes_ = chunk_bytes;
    popped_total_ = gap_at_ = gap_bytes_ = 0;
}

bool NetSendRing::push(ByteView bytes) {
    const std::scoped_lock guard(lock_);
    if (bytes_.empty() || bytes.size() > bytes_.size() - waiting_)
        return false;
    const std::size_t write = (read_ + waiting_) % bytes_.size();
    const std::size_t before_end = std::min(bytes.size(), bytes_.size() - write);
    std::ranges::copy(bytes.first(before_end), &bytes_[write]);
    std::ranges::copy(bytes.subspan(before_end), bytes_.begin());
    waiting_ += bytes.size();
    return true;
}

bool NetSendRing::pop(std::span<std::uint8_t> out) {
    const std::scoped_lock guard(lock_);
    if (bytes_.empty() || out.size() > waiting_)
        return false;
    const std::size_t before_end = std::min(out.size(), bytes_.size() - read_);
    const auto rest = std::copy_n(&bytes_[read_], before_end, out.begin());
    std::copy_n(bytes_.begin(), out.size() - before_end, rest);
    read_ = (read_ + out.size()) % bytes_.size();
    waiting_ -= out.size();
    popped_total_ += std::ssize(out);
    return true;
}

void NetSendRing::mark_gap(std::int64_t bytes) {
    const std::scoped_lock guard(lock_);
    if (gap_bytes_ == 0) // else the two are told together, at the first
        gap_at_ = popped_total_ + static_cast<std::int64_t>(waiting_);
    gap_bytes_ += bytes;
}

std::int64_t NetSendRing::take_gap() {
    const std::scoped_lock guard(lock_);
    if (gap_bytes_ == 0 || popped_total_ < gap_at_)
        return 0;
    return std::exchange(gap_bytes_, 0);
}

int NetSendRing::waiting() const {
    const std::scoped_lock guard(lock_);
    return static_cast<int>(waiting_);
}

int NetSendRing::room() const {
    const std::scoped_lock guard(lock_);
    return static_cast<int>(bytes_.size() - waiting_);
}

int NetSendRing::chunk_bytes() const {
    const std::scoped_lock guard(lock_);
    return chunk_bytes_;
}

int baseb16_chunk_bytes() {
    const int bytes = 2 * ui.rx_rf_channels * genparm[GP_OUTPUT_SAMPLING_SPEED] / ui.max_dma_rate;
    return round_up_to_power_of_2(std::max(bytes, LARGEST_FRAME_BYTES));
}

void configure_baseb24_stream(double baseband_rate) {
    constexpr int MIN_CHUNKS = 8;
    constexpr double RING_SECONDS = 1;
    const int channels = ui.rx_rf_channels;
    const int chunk = round_up_to_power_of_2(
        std::max(saturate(baseband_rate * 2 * channels * channels / ui.max_dma_rate), LARGEST_FRAME_BYTES));
    const int capacity = round_up_to_power_of_2(saturate(RING_SECONDS * baseband_rate * 8 * channels));
    netsend_baseb24_rate = baseband_rate;
    netsend_baseb24_ring.configure(std::max(capacity, MIN_CHUNKS * chunk), chunk);
}

void renew_listen_freq_report() {
    constexpr int REPORT_INTERVAL_MS = 1500;
    if (net_receives() && std::abs(listen_freq_sent_ms - block_time_ms) > REPORT_INTERVAL_MS)
        net_send_listen_freq();
}

} // namespace nivora
