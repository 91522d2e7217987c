#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace nivora {

/// Starts every allocation on a cache line, so that no vector load straddles two.
template <class T>
struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t CACHE_LINE{64};

    CacheLineAllocator() = default;
    template <class Other>
    CacheLineAllocator(const CacheLineAllocator<Other>&) {}

    T* allocate(std::size_t count) { return static_cast<T*>(::operator new(count * sizeof(T), CACHE_LINE)); }
    void deallocate(T* values, std::size_t) { ::operator delete(values, CACHE_LINE); }
    bool operator==(const CacheLineAllocator&) const = default;
};

template <class T>
using AlignedVector = std::vector<T, CacheLineAllocator<T>>;

} // namespace nivora
