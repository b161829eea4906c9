// Values quoted in one-line messages: a name or argument the user typed may hold control
// characters (a line break, an escape sequence) that would split the message or drive the
// terminal. These come back escaped; everything else, UTF-8 included, as it was.
#pragma once

#include <string>
#include <string_view>

namespace text {

// \n, \t, \r, \e and \\x.. for the other C0 controls and DEL; \u0080..\u009f for the C1
// controls; \xNN for each byte that is not part of valid UTF-8. A backslash stays one.
std::string printable(std::string_view value);

}  // namespace text
