// The host's defaults from a file of the user's: $XDG_CONFIG_HOME/raydemo/raydemo.conf
// ($HOME/.config when XDG_CONFIG_HOME is unset, empty or not absolute). Lines are
// `name = value`, blank, or a comment starting with #. The names are display, scale,
// aspect, capture-dir (values as their options take them) and fullscreen (yes or no). The
// command line is read over these, so it wins.
#pragma once

#include <string>

#include "host/host.h"

namespace host {

// Where the file is looked for; empty when neither variable gives a place.
std::string configPath();

// Applies the file's settings to *options. A missing file sets nothing. False with a
// one-line reason naming the file (and the line, for a bad one).
bool readConfig(const std::string& path, Options* options, std::string* error);

}  // namespace host
