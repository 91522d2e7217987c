#pragma once

#include <atomic>

namespace nivora {

/// A value that one thread writes and others read: a flag, a setting, a ring position, a counter.
/// Stores release and loads acquire, so whatever was written before a store is visible after the load.
/// Unlike std::atomic it can be copied, so records made of such fields stay plain values.
template <class T>
class Shared {
public:
    constexpr Shared() = default;
    constexpr Shared(T value) : value_(value) {}
    Shared(const Shared& other) : value_(other.load()) {}

    Shared& operator=(const Shared& other) { return *this = other.load(); }
    Shared& operator=(T value) {
        value_.store(value, std::memory_order_release);
        return *this;
    }

    T load() const { return value_.load(std::memory_order_acquire); }
    operator T() const { return load(); }

    T exchange(T value) { return value_.exchange(value, std::memory_order_acq_rel); }
    /// Stores `desired` if the value is `expected`, and tells whether it did.
    bool replace(T expected, T desired) { return value_.compare_exchange_strong(expected, desired); }

    T operator+=(T step) { return value_.fetch_add(step, std::memory_order_acq_rel) + step; }
    T operator-=(T step) { return value_.fetch_sub(step, std::memory_order_acq_rel) - step; }
    T operator++() { return *this += T{1}; }
    T operator--() { return *this -= T{1}; }

private:
    std::atomic<T> value_{};
};

/// Unordered access to one element of a plain array that another thread may touch at the same time.
template <class T>
T load_relaxed(const T& element) {
    return std::atomic_ref<T>(const_cast<T&>(element)).load(std::memory_order_relaxed);
}

template <class T>
void store_relaxed(T& element, std::type_identity_t<T> value) {
    std::atomic_ref<T>(element).store(value, std::memory_order_relaxed);
}

/// The serving side of a request counter. Any number of requests between two looks merge into one.
class RequestWatch {
public:
    explicit RequestWatch(const Shared<int>& counter) : counter_(&counter), seen_(counter) {}

    bool pending() const { return *counter_ != seen_; }
    /// True once after the counter has moved.
    bool take() {
        const int before = seen_;
        seen_ = *counter_;
        return seen_ != before;
    }

private:
    const Shared<int>* counter_;
    int seen_;
};

} // namespace nivora
