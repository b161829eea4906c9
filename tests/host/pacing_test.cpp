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

}  // namespace
}  // namespace host
