/*
 * Replaces the global operator new and delete so that every C++ allocation goes through malloc and
 * is tallied by its usable size in atomic counters. mark_heap records the current total and
 * restarts the running peak from it. heap_peak_since_mark then reports the highest total since
 * that call, less the recorded total.
 */
#include "counting_heap.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_in_use{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_mark{0};

void* counted_allocation(std::size_t size) {
    // A zero-byte request still gets one byte, so a distinct non-null pointer comes back.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        return nullptr;
    // Counts the usable size rather than the requested size, because release can only learn the
    // usable size. Counting the same figure both ways keeps the tally balanced.
    std::size_t now = g_in_use.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    // Raises the peak only while the new total is higher. A failed compare_exchange_weak reloads
    // peak, so under concurrent allocations the highest total wins.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void counted_release(void* p) noexcept {
    if (p == nullptr)
        return;
    g_in_use.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = counted_allocation(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void operator delete(void* p) noexcept { counted_release(p); }
void operator delete[](void* p) noexcept { counted_release(p); }
void operator delete(void* p, std::size_t) noexcept { counted_release(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_release(p); }

namespace zt::bench {

std::size_t heap_in_use() { return g_in_use.load(); }

void mark_heap() {
    g_mark.store(g_in_use.load());
    g_peak.store(g_in_use.load());
}

std::size_t heap_peak_since_mark() { return g_peak.load() - g_mark.load(); }

}  // namespace zt::bench
