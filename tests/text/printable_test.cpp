/*
 * A table of inputs and expected outputs takes text::printable through control bytes, well-formed
 * UTF-8 and malformed bytes.
 */
#include "text/printable.h"

#include <gtest/gtest.h>

namespace {

// The NUL case passes its length, 2, because a string built from the bare literal would end at the
// NUL and be empty.
TEST(Printable, EscapesWhatWouldBreakTheLineOrDriveTheTerminal) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain/path-1.png", "plain/path-1.png"},
        {"no\nne", "no\\nne"},
        {"a\tb\rc", "a\\tb\\rc"},
        {"\x1b[2J", "\\e[2J"},
        {std::string("\0\x7f", 2), "\\x00\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa8"},
        {"\xc2\x9b"
         "31m",
         "\\u009b31m"},              // C1 control sequence introducer
        {"\xff\xc3", "\\xff\\xc3"},  // not UTF-8, and a sequence cut short
        {"\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},  // overlong, surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(text::printable(c.in), c.out) << c.out;
}

}  // namespace
