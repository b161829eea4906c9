#include "host/pacing.h"

#include <gtest/gtest.h>

namespace host {
namespace {

using namespace std::chrono;

TEST(Pacing, WaitsAreRoundedUpAndNeverNegative) {
    EXPECT_EQ(millisecondsUntil(steady_clock::now() - seconds(1)), 0);
    // 10.001 ms less what has passed since, rounded up: between what was left before the
    // call and what was left after it, however long the call was held up.
    const auto due = steady_clock::now() + microseconds(10'001);
    const int left = millisecondsUntil(due);
    const auto after = steady_clock::now();
    EXPECT_LE(left, 11);
    EXPECT_GE(left, ceil<milliseconds>(floor<microseconds>(due - after)).count());
}

TEST(Pacing, TheFirstFrameIsDueAtOnceThenOnePeriodLater) {
    FramePacer pacer(hours(1));
    EXPECT_TRUE(pacer.take());
    EXPECT_FALSE(pacer.take());
    EXPECT_GT(pacer.millisecondsLeft(), 3'599'000);
}

// A clock the test moves by hand.
steady_clock::time_point manualNow;
steady_clock::time_point readManualClock() {
    return manualNow;
}

// A 10 ms pacer driven through a stall: at each moment (ms from the start), whether a frame
// is due, and how long a wait may then last. After the stall of 95 ms one frame is due, not
// the nine it missed, and the schedule starts again from it; a frame taken within its
// period but late keeps the schedule.
TEST(Pacing, AStallMovesTheScheduleOnWithoutABurst) {
    struct Step {
        int at;
        bool due;
        int left;  // millisecondsLeft() after the take
    };
    const Step steps[] = {
        {0, true, 10},
        {0, false, 10},
        {9, false, 1},
        {10, true, 10},
        {15, false, 5},
        {20, true, 10},
        {115, true, 10},
        {115, false, 10},
        {116, false, 9},
        {124, false, 1},
        {125, true, 10},
        // A frame taken a little late keeps the schedule: the next is due on time.
        {137, true, 8},
        {137, false, 8},
        {145, true, 10},
    };
    manualNow = steady_clock::time_point{} + hours(1);
    const auto start = manualNow;
    FramePacer pacer(milliseconds(10), &readManualClock);
    for (const Step& s : steps) {
        manualNow = start + milliseconds(s.at);
        EXPECT_EQ(pacer.take(), s.due) << "at " << s.at << " ms";
        EXPECT_EQ(pacer.millisecondsLeft(), s.left) << "at " << s.at << " ms";
    }
}

}  // namespace
}  // namespace host
