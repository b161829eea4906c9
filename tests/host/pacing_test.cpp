#include "host/pacing.h"

#include <gtest/gtest.h>

namespace host {
namespace {

using namespace std::chrono;

TEST(Pacing, WaitsAreRoundedUpAndNeverNegative) {
    const auto now = steady_clock::now();
    EXPECT_EQ(millisecondsUntil(now - seconds(1)), 0);
    const int left = millisecondsUntil(now + microseconds(10'001));
    EXPECT_GE(left, 10);  // 10.001 ms less what has passed since, rounded up
    EXPECT_LE(left, 11);
}

TEST(Pacing, TheFirstFrameIsDueAtOnceThenOnePeriodLater) {
    FramePacer pacer(hours(1));
    EXPECT_TRUE(pacer.take());
    EXPECT_FALSE(pacer.take());
    EXPECT_GT(pacer.millisecondsLeft(), 3'599'000);
}

}  // namespace
}  // namespace host
