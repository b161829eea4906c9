/*
 * Feeds decodeTerminalKeys the bytes a terminal sends and compares the PC keys it returns. The
 * caller owns the pending string: each call takes the bytes it has dealt with off it and leaves an
 * unfinished escape sequence for the next. With false as the second argument such a sequence waits
 * for more bytes; with true the wait is over and its bytes come out as separate keys.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/terminal/input.h"
#include "tests/host/print.h"

namespace host {
namespace {

// F1 to F10 run on from 0x3B, so F10 is 0x3B + 9 = 0x44. F11 and F12 break the run: counting on
// would give 0x45 for F11 instead of 0x85.
TEST(PcScanCodes, FunctionKeys) {
    EXPECT_EQ(scan::function(1), 0x3B);
    EXPECT_EQ(scan::function(10), 0x44);
    EXPECT_EQ(scan::function(11), 0x85);
    EXPECT_EQ(scan::function(12), 0x86);
}

TEST(TerminalKeys, CompleteInput) {
    struct Case {
        const char* name;
        // A std::string, because one case holds a NUL byte; it is built with its length, 5, as a
        // plain literal would end at the NUL.
        std::string bytes;
        std::vector<PcKey> keys;
    };
    // The numbers in CSI n ~ have gaps: 15 is F5 but 17 is F6, and 21 is F10 but 23 is F11. An
    // unknown sequence is dropped up to its final byte, so of the two z after SS3 the first ends
    // the sequence and the second is a key. A control byte inside a sequence discards what had
    // begun and is itself kept.
    const Case cases[] = {
        {"letters keep their code", "vV", {character(118), character(86)}},
        {"enter, tab, backspace", "\r\t\x7f", {character(13), character(9), character(8)}},
        {"arrows, CSI",
         "\x1b[A\x1b[B\x1b[C\x1b[D",
         {extendedKey(scan::up), extendedKey(scan::down), extendedKey(scan::right),
          extendedKey(scan::left)}},
        {"arrows, SS3 (application mode)",
         "\x1bOA\x1bOD",
         {extendedKey(scan::up), extendedKey(scan::left)}},
        {"home and end, three spellings",
         "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
         {extendedKey(scan::home), extendedKey(scan::end), extendedKey(scan::home),
          extendedKey(scan::end), extendedKey(scan::home), extendedKey(scan::end),
          extendedKey(scan::home), extendedKey(scan::end)}},
        {"editing keys",
         "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {extendedKey(scan::insert), extendedKey(scan::del), extendedKey(scan::pageUp),
          extendedKey(scan::pageDown)}},
        {"F1..F4 as SS3",
         "\x1bOP\x1bOQ\x1bOR\x1bOS",
         {extendedKey(0x3B), extendedKey(0x3C), extendedKey(0x3D), extendedKey(0x3E)}},
        {"F1..F12 as CSI n ~",
         "\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
         {extendedKey(0x3B), extendedKey(0x3F), extendedKey(0x40), extendedKey(0x44),
          extendedKey(0x85), extendedKey(0x86)}},
        {"Linux console F1, F5", "\x1b[[A\x1b[[E", {extendedKey(0x3B), extendedKey(0x3F)}},
        {"modifiers are ignored",
         "\x1b[1;5A\x1b[3;2~\x1b[1;2P",
         {extendedKey(scan::up), extendedKey(scan::del), extendedKey(0x3B)}},
        {"unknown sequences are dropped",
         "\x1b[200~x\x1b[Zy\x1bOzz",
         {character('x'), character('y'), character('z')}},
        {"Esc then a plain key", "\x1bv", {character(27), character(118)}},
        {"two Escs, the second waiting", "\x1b\x1b[A", {character(27), extendedKey(scan::up)}},
        {"NUL and UTF-8 dropped", std::string("a\0b\xc3\xa9", 5), {character('a'), character('b')}},
        {"a control byte cuts a sequence short", "\x1b[1\x03", {character(3)}},
    };
    for (const Case& c : cases) {
        std::string pending = c.bytes;
        const auto keys = decodeTerminalKeys(pending, false);
        EXPECT_EQ(describe(keys), describe(c.keys)) << c.name;
        // Dropped bytes must leave the string too, or they would be decoded again with the next
        // input.
        EXPECT_EQ(pending, "") << c.name;
    }
}

TEST(TerminalKeys, EscWaitsUntilQuiet) {
    // beforeFlush and left are the result of the first call, afterFlush that of the second on the
    // same string.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<PcKey> beforeFlush;
        std::string left;
        std::vector<PcKey> afterFlush;
    };
    const Case cases[] = {
        {"a lone Esc", "\x1b", {}, "\x1b", {character(27)}},
        {"key, then Esc", "v\x1b", {character(118)}, "\x1b", {character(27)}},
        {"CSI begun", "\x1b[", {}, "\x1b[", {character(27), character('[')}},
        {"CSI with a parameter",
         "\x1b[1",
         {},
         "\x1b[1",
         {character(27), character('['), character('1')}},
        {"SS3 begun", "\x1bO", {}, "\x1bO", {character(27), character('O')}},
        {"Linux console begun",
         "\x1b[[",
         {},
         "\x1b[[",
         {character(27), character('['), character('[')}},
    };
    for (const Case& c : cases) {
        // The first call must hand out finished keys and keep the rest unchanged: "v" and Esc give
        // v at once and leave the Esc. The flush then returns only what was left, so v does not
        // come twice.
        std::string pending = c.bytes;
        EXPECT_EQ(describe(decodeTerminalKeys(pending, false)), describe(c.beforeFlush)) << c.name;
        EXPECT_EQ(pending, c.left) << c.name;
        EXPECT_EQ(describe(decodeTerminalKeys(pending, true)), describe(c.afterFlush)) << c.name;
        EXPECT_EQ(pending, "") << c.name;
    }
}

TEST(TerminalKeys, SequenceSplitAcrossReads) {
    // Cut off here, the sequence could still become Insert, "\x1b[2~". The next bytes make it 24
    // ~, which is F12, followed by a plain v, so nothing may be decided before the final byte
    // arrives.
    std::string pending = "\x1b[2";
    EXPECT_TRUE(decodeTerminalKeys(pending, false).empty());
    pending += "4~v";
    EXPECT_EQ(describe(decodeTerminalKeys(pending, false)),
              describe({extendedKey(0x86), character(118)}));
}

}  // namespace
}  // namespace host
