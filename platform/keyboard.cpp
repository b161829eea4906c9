// The BIOS keyboard buffer: key codes typed by a host or test on any thread, read by the
// program on the CPU thread.
//
// The demo polls keyWaiting() in a loop that never sleeps. A real BIOS call takes time; so
// does this one once the program has found the buffer empty many times in a row: each
// further empty poll waits up to 2 ms for a key (a typed key ends the wait at once), so a
// still picture costs a few percent of one core instead of all of it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <vector>

#include "platform/bus.h"

namespace {

constexpr unsigned idlePollsBeforeWaiting = 64;
constexpr auto idleWait = std::chrono::milliseconds(2);

std::mutex keyMutex;
std::condition_variable keyTyped;     // a code entered the buffer
std::condition_variable keyConsumed;  // a code left the buffer
std::deque<uint8_t> buffer;
unsigned emptyPolls = 0;
// Codes the program has read, in order, capped as the other logs are.
constexpr std::size_t readLogCap = 1u << 20;
std::vector<uint8_t> readLog;
std::atomic<machine::KeyPollHook> keyPollHook{nullptr};
std::atomic<uint64_t> polls{0};

void push(std::initializer_list<uint8_t> codes) {
    std::lock_guard lock(keyMutex);
    buffer.insert(buffer.end(), codes);
    emptyPolls = 0;
    keyTyped.notify_all();
}

}  // namespace

namespace machine::bus {

void resetKeyboard() {
    std::lock_guard lock(keyMutex);
    buffer.clear();
    emptyPolls = 0;
    readLog.clear();
    polls.store(0);
    keyConsumed.notify_all();
}

}  // namespace machine::bus

namespace machine {

void typeKey(uint8_t code) {
    push({code});
}
void typeExtendedKey(uint8_t scanCode) {
    push({0, scanCode});
}

std::size_t keysPending() {
    std::lock_guard lock(keyMutex);
    return buffer.size();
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
    if (emptyPolls < idlePollsBeforeWaiting) {
        ++emptyPolls;
        return false;
    }
    return keyTyped.wait_for(lock, idleWait, [] { return !buffer.empty(); });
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
