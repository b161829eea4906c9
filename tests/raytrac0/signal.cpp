// The progress hook that the executables define in the entry: here it counts the calls and
// hands each one to the test that watches.
#include "raytrace/progress.h"
#include "tests/raytrac0/hall_fixture.h"

namespace hall {
std::function<void()> onSignal;
int signalCount = 0;
}  // namespace hall

void signalSomething() {
    ++hall::signalCount;
    if (hall::onSignal) hall::onSignal();
}
