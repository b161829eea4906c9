// Keys read from a terminal in raw mode: bytes and escape sequences into PC keys.
#pragma once

#include <string>
#include <vector>

#include "host/keys.h"

namespace host {

// Raw terminal input (non-canonical, no echo) into keys. Complete items are taken off the
// front of `pending`; an escape sequence that has not ended yet stays there, unless
// `flush` says the input has been quiet long enough: then a lone Esc is Esc, and the rest
// of an unfinished sequence counts as the characters it is made of.
// Recognised: CSI and SS3 sequences of the arrows, Home, End, Insert, Delete, PgUp, PgDn
// and F1..F12 (with or without modifier parameters); unknown sequences are dropped.
// Backspace (DEL, 127) is 8; bytes 0 and 128..255 (UTF-8) are dropped.
std::vector<PcKey> decodeTerminalKeys(std::string& pending, bool flush);

}  // namespace host
