// SPDX-License-Identifier: MIT
#include "allocation_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Replaces the global new and delete operators so that each call to new adds one to a shared
// counter before it asks the C heap for memory. The forms of new go through two helpers, plain and
// aligned, and the throwing forms through a wrapper that turns a null result into std::bad_alloc.
// Requests that fail are counted too, and delete leaves the count alone, so it tells calls made,
// not blocks in use. The benchmarks take the difference of two readings.
std::atomic<std::uint64_t> Allocations{0};

void* Allocate(std::size_t Size) {
    // Atomic so that no call is lost between threads; relaxed because the count orders no other
    // memory.
    Allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may answer null, which AllocateOrThrow would take for a failure.
    return std::malloc(Size == 0 ? 1 : Size);
}

void* AllocateAligned(std::size_t Size, std::align_val_t Alignment) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    // For 20 bytes aligned to 16, the rounding below gives 35 / 16 * 16 = 32; a size of 32 stays
    // 32.
    const auto Align = static_cast<std::size_t>(Alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    return std::aligned_alloc(Align, (Size + Align - 1) / Align * Align);
}

void* AllocateOrThrow(std::size_t Size) {
    void* Memory = Allocate(Size);
    if (Memory == nullptr) {
        throw std::bad_alloc();
    }
    return Memory;
}

void* AllocateAlignedOrThrow(std::size_t Size, std::align_val_t Alignment) {
    void* Memory = AllocateAligned(Size, Alignment);
    if (Memory == nullptr) {
        throw std::bad_alloc();
    }
    return Memory;
}

} // namespace

std::uint64_t AllocationCount() {
    return Allocations.load(std::memory_order_relaxed);
}

void* operator new(std::size_t Size) {
    return AllocateOrThrow(Size);
}
void* operator new[](std::size_t Size) {
    return AllocateOrThrow(Size);
}
// Hands on the null of a failed request: an exception leaving a noexcept function would end the
// program.
void* operator new(std::size_t Size, const std::nothrow_t& /*Tag*/) noexcept {
    return Allocate(Size);
}
void* operator new[](std::size_t Size, const std::nothrow_t& /*Tag*/) noexcept {
    return Allocate(Size);
}
void* operator new(std::size_t Size, std::align_val_t Alignment) {
    return AllocateAlignedOrThrow(Size, Alignment);
}
void* operator new[](std::size_t Size, std::align_val_t Alignment) {
    return AllocateAlignedOrThrow(Size, Alignment);
}
void* operator new(std::size_t Size, std::align_val_t Alignment,
                   const std::nothrow_t& /*Tag*/) noexcept {
    return AllocateAligned(Size, Alignment);
}
void* operator new[](std::size_t Size, std::align_val_t Alignment,
                     const std::nothrow_t& /*Tag*/) noexcept {
    return AllocateAligned(Size, Alignment);
}

void operator delete(void* Memory) noexcept {
    std::free(Memory);
}
void operator delete[](void* Memory) noexcept {
    std::free(Memory);
}
void operator delete(void* Memory, std::size_t /*Size*/) noexcept {
    std::free(Memory);
}
void operator delete[](void* Memory, std::size_t /*Size*/) noexcept {
    std::free(Memory);
}
// Called when a constructor throws inside a new (std::nothrow) expression.
void operator delete(void* Memory, const std::nothrow_t& /*Tag*/) noexcept {
    std::free(Memory);
}
void operator delete[](void* Memory, const std::nothrow_t& /*Tag*/) noexcept {
    std::free(Memory);
}
// Memory from aligned_alloc is released by free as well, so the alignment is not needed.
void operator delete(void* Memory, std::align_val_t /*Alignment*/) noexcept {
    std::free(Memory);
}
void operator delete[](void* Memory, std::align_val_t /*Alignment*/) noexcept {
    std::free(Memory);
}
void operator delete(void* Memory, std::size_t /*Size*/, std::align_val_t /*Alignment*/) noexcept {
    std::free(Memory);
}
void operator delete[](void* Memory, std::size_t /*Size*/,
                       std::align_val_t /*Alignment*/) noexcept {
    std::free(Memory);
}
void operator delete(void* Memory, std::align_val_t /*Alignment*/,
                     const std::nothrow_t& /*Tag*/) noexcept {
    std::free(Memory);
}
void operator delete[](void* Memory, std::align_val_t /*Alignment*/,
                       const std::nothrow_t& /*Tag*/) noexcept {
    std::free(Memory);
}
