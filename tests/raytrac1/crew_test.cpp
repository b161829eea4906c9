// The helper crew of the fast engine: every part of every step runs exactly once, and what a
// part wrote is visible to the caller when run() returns.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "raytrace/raytrac1_crew.h"

namespace raytrac1_test {
namespace {

struct Tally {
    std::atomic<int> runs[64];
    int written[64];  // plain: run() must make it visible
};

void countPart(void* context, int part) {
    Tally* t = static_cast<Tally*>(context);
    t->runs[part].fetch_add(1, std::memory_order_relaxed);
    t->written[part] = part + 1;
}

TEST(Crew, EveryPartOnceInEveryStep) {
    struct Case {
        int threads, parts;
        bool pinned;
    };
    const Case cases[] = {{1, 5, false}, {1, 1, true},  {2, 2, true},   {2, 9, false},
                          {4, 4, true},  {4, 3, true},  {7, 64, false}, {7, 7, true},
                          {3, 1, false}, {8, 0, false}, {16, 16, true}, {5, 2, true}};
    raytrac1::Crew crew;
    for (int repeat = 0; repeat < 50; ++repeat) {
        for (const Case& c : cases) {
            Tally t;
            for (int p = 0; p < 64; ++p) {
                t.runs[p].store(0);
                t.written[p] = 0;
            }
            crew.run(c.threads, c.parts, countPart, &t, c.pinned);
            for (int p = 0; p < 64; ++p) {
                const int want = p < c.parts ? 1 : 0;
                ASSERT_EQ(t.runs[p].load(), want) << c.threads << " " << c.parts << " " << p;
                ASSERT_EQ(t.written[p], want * (p + 1));
            }
        }
    }
}

}  // namespace
}  // namespace raytrac1_test
