// The BIOS keyboard buffer: key codes put there by the BIOS's vector-9 service (a key
// made at the keyboard controller) or stored directly by a host or test on any thread
// (as int 16h function 5 stores a keystroke), read by the program on the CPU thread.
//
// The demo polls keyWaiting() in a loop that never sleeps. A real BIOS call takes time; so
// does this one when the program is plainly idle: it has found the buffer empty many times
// in a row, each poll coming right after the last (a loop that only presents in between),
// and display memory stood still over the last check, made at most every 25 ms (more than
// two timer ticks, so a loop that draws frames of a moving scene shows a change). Each
// further empty poll then waits up to 25 ms for a key (a typed key ends the wait at once),
// so a still picture costs next to nothing, while a loop that draws is never held up: the
// loop presents its frame between polls, 1.3 MB through the banks at 1280 x 1024, which
// at 10 ms a wait came to about 3 % of a core.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/bus.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned idlePollsBeforeWaiting = 64;
constexpr auto idleWait = std::chrono::milliseconds(25);
constexpr auto quickPoll = std::chrono::milliseconds(1);  // closer polls are a busy loop
constexpr auto stillCheck = std::chrono::milliseconds(25);
constexpr std::size_t windowSize = 1u << 16;  // display memory at 0xA0000

std::mutex keyMutex;
std::condition_variable keyTyped;     // a code entered the buffer
std::condition_variable keyConsumed;  // a code left the buffer
std::deque<uint8_t> buffer;
unsigned emptyPolls = 0;
std::atomic<uint64_t> idleWaits{0};
Clock::time_point lastPollEnd;
std::vector<uint8_t> displaySeen;  // the display window at the last check
Clock::time_point lastCheck;
bool stillPicture = false;  // display memory did not change over the last check

// Whether display memory changed since the last call; the CPU thread is the one writer.
bool displayChanged() {
    const uint8_t* window = machine::bus::conventional() + machine::graphicsWindow;
    if (displaySeen.size() == windowSize &&
        std::memcmp(displaySeen.data(), window, windowSize) == 0)
        return false;
    displaySeen.assign(window, window + windowSize);
    return true;
}

bool idle() {
    const Clock::time_point now = Clock::now();
    const bool quick = now - lastPollEnd < quickPoll;
    lastPollEnd = now;
    if (!quick) {
        emptyPolls = 0;
        return false;
    }
    if (emptyPolls < idlePollsBeforeWaiting) {
        ++emptyPolls;
        return false;
    }
    if (now - lastCheck >= stillCheck) {
        lastCheck = now;
        stillPicture = !displayChanged();
    }
    return stillPicture;
}

// Codes the program has read, in order, capped as the other logs are.
constexpr std::size_t readLogCap = 1u << 20;
std::vector<uint8_t> readLog;
std::atomic<machine::KeyPollHook> keyPollHook{nullptr};
std::atomic<uint64_t> polls{0};

}  // namespace

namespace machine::bus {

void pushKeyCodes(std::initializer_list<uint8_t> codes) {
    std::lock_guard lock(keyMutex);
    buffer.insert(buffer.end(), codes);
    emptyPolls = 0;
    keyTyped.notify_all();
}

void resetKeyboard() {
    std::lock_guard lock(keyMutex);
    buffer.clear();
    emptyPolls = 0;
    lastPollEnd = {};
    lastCheck = {};
    stillPicture = false;
    displaySeen.clear();
    idleWaits = 0;
    readLog.clear();
    polls.store(0);
    keyConsumed.notify_all();
}

}  // namespace machine::bus

namespace machine {

void typeKey(uint8_t code) {
    bus::pushKeyCodes({code});
}
void typeExtendedKey(uint8_t scanCode) {
    bus::pushKeyCodes({0, scanCode});
}

std::size_t keysPending() {
    std::lock_guard lock(keyMutex);
    return buffer.size();
}

uint64_t idleKeyWaits() {
    return idleWaits;
}

std::vector<uint8_t> keysRead() {
    std::lock_guard lock(keyMutex);
    return readLog;
}

bool waitKeysConsumed(int timeoutMs) {
    std::unique_lock lock(keyMutex);
    return keyConsumed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [] { return buffer.empty(); });
}

void setKeyPollHook(KeyPollHook hook) {
    keyPollHook.store(hook);
}

}  // namespace machine

namespace pc {

bool keyWaiting() {
    const uint64_t poll = polls.fetch_add(1) + 1;
    if (const machine::KeyPollHook hook = keyPollHook.load()) hook(poll);
    std::unique_lock lock(keyMutex);
    if (!buffer.empty()) {
        emptyPolls = 0;
        return true;
    }
    if (!idle()) return false;
    ++idleWaits;
    const bool typed = keyTyped.wait_for(lock, idleWait, [] { return !buffer.empty(); });
    lastPollEnd = Clock::now();
    return typed;
}

int readKey() {
    std::unique_lock lock(keyMutex);
    keyTyped.wait(lock, [] { return !buffer.empty(); });
    const uint8_t code = buffer.front();
    buffer.pop_front();
    if (readLog.size() < readLogCap) readLog.push_back(code);
    keyConsumed.notify_all();
    return code;
}

}  // namespace pc
