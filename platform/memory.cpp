// Conventional memory (1 MiB) and video memory (2 MiB), and direct access to the former.
//
// The program reaches conventional address A at A - conventionalBase(); the base is chosen
// so that this lands on conventional() + A, computed in unsigned (wrapping) arithmetic.
#include <atomic>
#include <cstring>

#include "platform/bus.h"

namespace {

alignas(64) uint8_t conventionalBytes[machine::conventionalSize];
alignas(64) uint8_t videoBytes[machine::bus::videoSize];
std::atomic<bool> nearPointers{false};

}  // namespace

namespace machine::bus {

uint8_t* conventional() {
    return conventionalBytes;
}
uint8_t* video() {
    return videoBytes;
}

void resetMemory() {
    std::memset(conventionalBytes, 0, sizeof conventionalBytes);
    std::memset(videoBytes, 0, sizeof videoBytes);
    nearPointers = false;
}

// The one deliberate data race of the virtual PC. The screen is read (by scan-out, on a
// host's thread) while the CPU thread writes display memory without any lock, exactly as a
// CRT reads video memory while the CPU draws: a frame may tear, nothing else can go wrong,
// since the bytes are only copied. The thread sanitizer is told to look away here and
// nowhere else. The copy is a plain loop, kept from becoming a memcpy call, because the
// sanitizer's memcpy would check the access after all.
#if defined(__clang__)
__attribute__((no_sanitize("thread"), noinline, no_builtin("memcpy")))
#else
__attribute__((no_sanitize("thread"), noinline, optimize("no-tree-loop-distribute-patterns")))
#endif
void readDisplayMemory(uint8_t* dst, const uint8_t* src, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {  // eight bytes a step; fixed-size copies become plain moves
        uint64_t word;
        __builtin_memcpy(&word, src + i, 8);
        __builtin_memcpy(dst + i, &word, 8);
    }
    for (; i < n; ++i) dst[i] = src[i];
}

}  // namespace machine::bus

namespace machine {

uint8_t* conventionalMemory() {
    return conventionalBytes;
}
std::size_t videoMemorySize() {
    return bus::videoSize;
}
bool nearPointersEnabled() {
    return nearPointers;
}

}  // namespace machine

namespace pc {

bool enableNearPointers() {
    nearPointers = true;
    return true;
}

void disableNearPointers() {
    nearPointers = false;
}

uintptr_t conventionalBase() {
    return uintptr_t{0} - reinterpret_cast<uintptr_t>(conventionalBytes);
}

}  // namespace pc
