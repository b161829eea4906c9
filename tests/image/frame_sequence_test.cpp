// The recordings' one rule, as a table: the pictures a recording is offered and when, how
// it ends, and the frames with their delays that come out.
#include "image/frame_sequence.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A picture named by a letter: one index, and a palette that tells 'p' (the same indices
// as 'a' under another palette) apart.
struct Named {
    std::vector<uint8_t> indices;
    image::Palette8 palette{};
};

Named named(char name) {
    Named n;
    n.indices = {static_cast<uint8_t>(name == 'p' ? 'a' : name)};
    if (name == 'p') n.palette[0] = 1;
    return n;
}

struct Offer {
    uint64_t ms;
    char picture;
};

struct Case {
    const char* what;
    std::vector<Offer> offers;
    uint64_t endMs;
    char last;                       // on the screen at the end; 0: none given
    std::string kept;                // the frames' pictures, in order
    std::vector<uint64_t> delaysCs;  // and their delays
};

const Case cases[] = {
    {"nothing offered", {}, 100, 0, "", {}},
    {"nothing offered, a picture at the end", {}, 100, 'a', "a", {2}},
    {"one frame lasts until the end", {{0, 'a'}}, 100, 0, "a", {10}},
    {"the last frame lasts at least one slot", {{0, 'a'}, {40, 'b'}}, 45, 0, "ab", {4, 2}},
    {"the end before the last frame", {{500, 'a'}}, 0, 0, "a", {2}},
    {"every 10 ms: every other kept",
     {{0, 'a'}, {10, 'b'}, {20, 'c'}, {30, 'd'}, {40, 'e'}},
     50,
     0,
     "ace",
     {2, 2, 2}},
    {"every 15 ms: one in two, 30 ms apart",
     {{0, 'a'}, {15, 'b'}, {30, 'c'}, {45, 'd'}, {60, 'e'}},
     75,
     0,
     "ace",
     {3, 3, 2}},
    {"identical frames merged, the slot still counted",
     {{0, 'a'}, {20, 'a'}, {30, 'b'}, {40, 'b'}, {60, 'c'}},
     100,
     0,
     "abc",
     {4, 2, 4}},
    {"a new palette is a new frame", {{0, 'a'}, {20, 'p'}, {40, 'a'}}, 60, 0, "apa", {2, 2, 2}},
    {"starts rounded to the nearest hundredth",
     {{0, 'a'}, {25, 'b'}, {47, 'c'}, {94, 'd'}},
     115,
     0,
     "abcd",
     {3, 2, 4, 3}},
    {"halves round up", {{4, 'a'}, {25, 'b'}, {45, 'c'}}, 65, 0, "abc", {3, 2, 2}},
    {"the last picture left out by the sampling comes in the next slot",
     {{0, 'a'}, {10, 'b'}},
     15,
     'b',
     "ab",
     {2, 2}},
    {"... or at the end when that is later", {{0, 'a'}, {10, 'b'}}, 70, 'b', "ab", {7, 2}},
    {"the last picture already kept adds nothing", {{0, 'a'}, {20, 'b'}}, 30, 'b', "ab", {2, 2}},
    {"the last picture the same as the frame before it", {{0, 'a'}, {10, 'a'}}, 15, 'a', "a", {2}},
};

std::string describe(const Case& c) {
    return c.what;
}

TEST(FrameSequence, KeepsMergesAndTimesFramesByOneRule) {
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c));
        image::FrameSequence sequence;
        for (const Offer& offer : c.offers) {
            const Named n = named(offer.picture);
            const bool due = sequence.due(offer.ms);
            EXPECT_EQ(sequence.add(offer.ms, {n.indices, n.palette}), due) << offer.ms;
        }
        const Named last = named(c.last);
        const image::Picture lastPicture{last.indices, last.palette};
        sequence.finish(c.endMs, c.last ? &lastPicture : nullptr);
        std::string kept;
        std::vector<uint64_t> delays;
        image::FrameSequence::Frame frame;
        while (sequence.take(&frame)) {
            kept += frame.palette[0] == 1 ? 'p' : static_cast<char>(frame.indices[0]);
            delays.push_back(frame.delayCs);
        }
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(delays, c.delaysCs);
        EXPECT_EQ(sequence.frames(), static_cast<int>(c.kept.size()));
    }
}

// Whatever the times, no delay is under 2 hundredths, and the delays add up to the time
// from the first frame to the end, rounded as the starts are.
TEST(FrameSequence, DelaysAreAtLeastTwoAndAddUpToTheWhole) {
    std::mt19937 random(20);
    for (int run = 0; run < 200; ++run) {
        image::FrameSequence sequence;
        const image::Palette8 palette{};
        uint64_t ms = random() % 1000;
        const uint64_t first = ms;
        std::vector<uint8_t> picture = {0};
        for (int k = 0; k < 50; ++k) {
            picture[0] = static_cast<uint8_t>(random() % 3);
            sequence.add(ms, {picture, palette});
            ms += random() % 45;
        }
        sequence.finish(ms);
        uint64_t total = 0;
        image::FrameSequence::Frame frame;
        while (sequence.take(&frame)) {
            ASSERT_GE(frame.delayCs, 2u) << run;
            total += frame.delayCs;
        }
        EXPECT_GE(total, image::centiseconds(ms) - image::centiseconds(first)) << run;
        EXPECT_LE(total, image::centiseconds(ms + image::frameEveryMs) - image::centiseconds(first))
            << run;
    }
}

}  // namespace
