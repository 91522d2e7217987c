#pragma once

namespace nivora {

/// The numbered locks. They are recursive.
enum LockNumber {
    LOCK_PARPORT,     ///< the parallel port's output byte
    LOCK_WG_SPECTRUM, ///< the main waterfall's spectrum arrays
    LOCK_SI570_USB,   ///< the Si570's USB device
    LOCK_COUNT
};

void nvr_lock(LockNumber lock);
void nvr_unlock(LockNumber lock);

/// For the way out, where a stuck thread may hold the lock; true when it was taken.
bool nvr_try_lock(LockNumber lock, double seconds);

class [[nodiscard]] ScopedLock {
public:
    explicit ScopedLock(LockNumber lock) : lock_(lock) { nvr_lock(lock_); }
    ~ScopedLock() { nvr_unlock(lock_); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    LockNumber lock_;
};

} // namespace nivora
